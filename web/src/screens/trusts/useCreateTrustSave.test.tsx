// @vitest-environment jsdom
// The wizard's saving against a stand-in bridge: every part is tried, each failure is reported by
// its own text, and the next attempt stores only what is still missing.
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialAppState, useAppStore } from "../../stores/appStore";
import { installFakeBridge, type FakeBridge } from "../../test/fakeBridge";
import { useCreateTrustSave } from "./useCreateTrustSave";
import { EMPTY_DETAILS, emptyParty, type Details, type Parties } from "./wizardData";

let bridge: FakeBridge;
let refused: Set<string>;
let entityCount: number;

const details: Details = { ...EMPTY_DETAILS, name: "Oak Trust", type: "living", state: "CA", taxId: "12-3456789" };
const parties: Parties = {
  grantors: [{ ...emptyParty(), name: "Ann" }],
  trustees: [{ ...emptyParty(), name: "Tom", role: "primary" }],
  beneficiaries: [{ ...emptyParty(), name: "Bea", percentage: 50 }],
  protectors: [{ ...emptyParty(), name: "" }],
};

const refusing = (what: string, reply: () => unknown) => () => {
  if (refused.has(what)) throw `${what} refused`;
  return reply();
};

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  useAppStore.setState({ ...initialAppState });
  refused = new Set();
  entityCount = 0;
  const trust = { id: "t1", name: "Oak Trust", type: "living" };
  bridge = installFakeBridge({
    create_trust: refusing("trust", () => trust),
    update_trust: () => trust,
    set_trust_tax_id: refusing("tax ID", () => null),
    get_entities: () => ({}),
  });
  bridge.handlers.create_entity = (args) => refusing(String(args.name), () => `e${++entityCount}`)();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const sent = (cmd: string) => bridge.calls.filter(([c]) => c === cmd).map(([, a]) => a);
const created = () => sent("create_entity").map((a) => a.name);

async function save(hook: ReturnType<typeof renderHook<ReturnType<typeof useCreateTrustSave>, unknown>>) {
  let done = false;
  await act(async () => {
    done = await hook.result.current.save(details, parties);
  });
  return done;
}

describe("useCreateTrustSave", () => {
  it("tries every part, reports each failure, and the next attempt stores only what was missing", async () => {
    refused = new Set(["tax ID", "Tom"]);
    const hook = renderHook(() => useCreateTrustSave());
    expect(await save(hook)).toBe(false);
    expect(hook.result.current.problems).toEqual([
      "Failed to save tax ID: tax ID refused",
      'Failed to save trustee "Tom": Tom refused',
    ]);
    // The refused trustee does not stop the beneficiary after it; the nameless row makes no party.
    expect(created()).toEqual(["Ann", "Tom", "Bea"]);
    expect(hook.result.current.created?.id).toBe("t1");

    refused.clear();
    expect(await save(hook)).toBe(true);
    expect(hook.result.current.problems).toEqual([]);
    expect(sent("create_trust")).toHaveLength(1);
    expect(sent("update_trust")).toHaveLength(1);
    expect(created()).toEqual(["Ann", "Tom", "Bea", "Tom"]);
    expect(sent("update_entity")).toEqual([]);
    expect(sent("set_trust_tax_id")).toHaveLength(2);
  });

  it("a trust that cannot be created stops the rest and is reported for the error dialog", async () => {
    refused = new Set(["trust"]);
    const hook = renderHook(() => useCreateTrustSave());
    expect(await save(hook)).toBe(false);
    expect(hook.result.current.createError).toBe("Failed to create trust: trust refused");
    expect([hook.result.current.created, created(), sent("set_trust_tax_id")]).toEqual([null, [], []]);

    refused.clear();
    act(() => hook.result.current.dismissCreateError());
    expect(await save(hook)).toBe(true);
    expect([hook.result.current.createError, sent("create_trust").length, created()]).toEqual([
      null,
      2,
      ["Ann", "Tom", "Bea"],
    ]);
  });
});
