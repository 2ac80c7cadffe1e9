// @vitest-environment jsdom
// The entity form's data against a stand-in bridge: the checks before sending, the store's writes
// and what stays open when one fails.
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialAppState, useAppStore } from "../../stores/appStore";
import { installFakeBridge, type FakeBridge } from "../../test/fakeBridge";
import type { EntityLists, KindContext } from "./entityKind";
import { grantorKind } from "./peopleKinds";
import { useEntityForm } from "./useEntityForm";

let bridge: FakeBridge;
const setPageError = vi.fn();
const lists = Object.fromEntries(
  [
    "beneficiaries",
    "trustees",
    "grantors",
    "representatives",
    "trust_protectors",
    "assets",
    "documents",
    "meeting_minutes",
  ].map((tab) => [tab, []]),
) as unknown as EntityLists;
const ctx: KindContext = { trustId: "t1", lists, editTargetId: null, allocationNames: new Map(), setPageError };

beforeEach(() => {
  setPageError.mockReset();
  useAppStore.setState({ ...initialAppState });
  bridge = installFakeBridge({
    create_entity: () => "g1",
    update_entity: () => "g1",
    get_entities: () => ({ trust: { id: "t1", name: "Trust", type: "living" }, grantors: [{ id: "g1", name: "Ann" }] }),
  });
});
afterEach(cleanup);

const open = () => renderHook(() => useEntityForm(grantorKind, ctx));
const sent = () => bridge.calls.map(([c]) => c);

describe("useEntityForm", () => {
  it("a value the schema refuses gets its field's message and nothing is sent", async () => {
    const { result } = open();
    act(() => result.current.openAdd());
    act(() => result.current.change({ name: "Ann", email: "not an address" }));
    act(() => result.current.save());
    expect(Object.keys(result.current.messages)).toEqual(["email"]);
    expect(sent()).toEqual([]);
    act(() => result.current.change({ email: "ann@example.com" }, ["email"]));
    expect(result.current.messages).toEqual({});
  });

  it("a new record the create rules refuse is shown on the page; once complete it is created and the form closed empty", async () => {
    const { result } = open();
    act(() => result.current.openAdd());
    act(() => result.current.change({ name: "Ann" }));
    act(() => result.current.save());
    expect(setPageError).toHaveBeenCalledWith("Email is required, Either address or phone is required");
    expect(sent()).toEqual([]);

    act(() => result.current.change({ email: "ann@example.com", phone: "(555) 123-4567" }));
    act(() => result.current.save());
    await waitFor(() => expect(result.current.formOpen).toBe(false));
    expect(bridge.calls[0]).toEqual([
      "create_entity",
      expect.objectContaining({ entityType: "grantor", trustId: "t1", name: "Ann" }),
    ]);
    expect(sent()).toEqual(["create_entity", "get_entities"]);
    expect(result.current.values).toEqual(grantorKind.defaults());
  });

  it("a failing update shows its text on the page and keeps the form open with what was typed", async () => {
    bridge.handlers.update_entity = () => {
      throw "App must be unlocked";
    };
    const { result } = open();
    act(() => result.current.openEdit({ id: "g1", name: "Ann" }));
    act(() => result.current.change({ name: "Ann Smith" }));
    act(() => result.current.save());
    await waitFor(() => expect(setPageError).toHaveBeenCalledWith("App must be unlocked"));
    expect(result.current.formOpen).toBe(true);
    expect(result.current.editTarget?.id).toBe("g1");
    expect(result.current.values).toMatchObject({ name: "Ann Smith" });
  });
});
