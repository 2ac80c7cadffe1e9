// @vitest-environment jsdom
// Replies of the wrong form reject as a failing command does; replies of the right form pass as
// they came, members the check does not name included.
import { describe, expect, it } from "vitest";
import { installFakeBridge } from "../test/fakeBridge";
import { getAmendments } from "./amendments";
import { importFullBackup } from "./backups";
import { saveFileDialog } from "./dialogs";
import { getLockState } from "./security";
import { getTrusts } from "./trusts";

const malformed = (cmd: string) => `The answer to ${cmd} was not in the expected form`;

describe("checked replies", () => {
  it.each([
    ["get_lock_state", () => getLockState(), { has_passphrase: "yes", is_locked: false }],
    ["get_lock_state", () => getLockState(), null],
    ["get_trusts", () => getTrusts(), [{ id: 1, name: "A", type: "living" }]],
    ["get_trusts", () => getTrusts(), { id: "t1" }],
    ["get_amendments", () => getAmendments({ trustId: "t1" }), "not json"],
    ["get_amendments", () => getAmendments({ trustId: "t1" }), '{"id":"m1"}'],
    ["get_amendments", () => getAmendments({ trustId: "t1" }), ["not text"]],
    ["import_full_backup", () => importFullBackup({ backupPath: "/b.json" }), "[]"],
  ])("%s answering %j rejects", async (cmd, call, reply) => {
    installFakeBridge({ [cmd]: () => reply });
    await expect(call()).rejects.toBe(malformed(cmd));
  });

  it("a well-formed reply comes through with the members the check does not name", async () => {
    const trust = { id: "t1", name: "A", type: "living", state: null, extra: 1 };
    installFakeBridge({ get_trusts: () => [trust] });
    await expect(getTrusts()).resolves.toEqual([trust]);
  });

  it("the import's count and errors read as none when missing or of another type", async () => {
    installFakeBridge({ import_full_backup: () => '{"imported":"2","errors":[1,"b"]}' });
    await expect(importFullBackup({ backupPath: "/b.json" })).resolves.toEqual({ imported: 0, errors: ["1", "b"] });
  });

  it("a cancelled file dialog answers null", async () => {
    installFakeBridge({ "plugin:dialog|save": () => undefined });
    await expect(saveFileDialog({ title: "Save" })).resolves.toBeNull();
  });
});
