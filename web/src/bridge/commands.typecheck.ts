// Compiled by the page's type check, never bundled: calls the command map must refuse.
import { callCommand } from "./index";

export function refusedCalls() {
  // @ts-expect-error an unknown command
  void callCommand("no_such_command");
  // @ts-expect-error a required argument left out
  void callCommand("unlock_app");
  // @ts-expect-error an argument of the wrong type
  void callCommand("set_app_lock_enabled", { enabled: "false" });
  // @ts-expect-error an argument key the command does not take
  void callCommand("get_trust", { id: "t1", trustId: "t1" });
  // @ts-expect-error a snake_case key where the command takes camelCase
  void callCommand("get_entities", { trust_id: "t1" });
  // @ts-expect-error a command without arguments given one
  void callCommand("lock_app", { force: true });
  // @ts-expect-error an entity type outside the list
  void callCommand("delete_entity", { entityType: "pet", id: "e1", trustId: "t1" });

  // These compile, and their results carry the command's result type.
  const state: Promise<{ has_passphrase: boolean }> = callCommand("get_lock_state");
  const codes: Promise<string[]> = callCommand("get_recovery_codes", {});
  const minutes: Promise<number> = callCommand("get_inactivity_timeout");
  void callCommand("create_trust", { name: "Family Trust", trustType: "revocable" });
  void callCommand("update_trust", { id: "t1", name: null, isDraft: false });
  return [state, codes, minutes];
}
