// @vitest-environment jsdom
// The terms tab's data against a stand-in bridge, with a fake clock for the auto-save.
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../test/fakeBridge";
import { SAVED_SHOWN_MS, TERMS_AUTOSAVE_DELAY_MS, useTermsDocument } from "./useTermsDocument";

let bridge: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => {});
  bridge = installFakeBridge({
    get_trust: (args) => ({ id: args.id, name: "Trust", type: "living", terms: `Stored terms of ${String(args.id)}` }),
    generate_terms_command: () => "Assembled terms",
    generate_terms_preview_command: () => "Filled terms",
    update_trust_terms: () => null,
  });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const open = (autoSave = true, trustId = "t1") =>
  renderHook((props: { trustId: string }) => useTermsDocument(props.trustId, autoSave), { initialProps: { trustId } });
const stores = () => bridge.calls.filter(([c]) => c === "update_trust_terms").map(([, a]) => a);

describe("useTermsDocument", () => {
  it.each([
    ["stored terms are shown as stored", { terms: "Stored" }, "Stored"],
    ["blank stored terms give the assembled ones", { terms: "  \n" }, "Assembled terms"],
    ["no stored terms give the assembled ones", { terms: null }, "Assembled terms"],
  ])("%s", async (_, trust, shown) => {
    bridge.handlers.get_trust = (args) => ({ id: args.id, name: "Trust", type: "living", ...trust });
    const { result } = open();
    await advance(0);
    expect(result.current.terms).toBe(shown);
  });

  it("a trust that cannot be read still shows the assembled terms", async () => {
    bridge.handlers.get_trust = () => {
      throw "Query returned no rows";
    };
    const { result } = open();
    await advance(0);
    expect(result.current.terms).toBe("Assembled terms");
  });

  it("auto-saves the latest text once, after the delay from the last edit, and shows Saved for a while", async () => {
    const { result } = open();
    await advance(0);
    act(() => result.current.edit("a"));
    await advance(TERMS_AUTOSAVE_DELAY_MS - 1);
    act(() => result.current.edit("ab"));
    await advance(TERMS_AUTOSAVE_DELAY_MS - 1);
    expect(stores()).toEqual([]);
    await advance(1);
    expect(stores()).toEqual([{ trustId: "t1", terms: "ab" }]);
    expect(result.current.status).toBe("saved");
    await advance(SAVED_SHOWN_MS);
    expect(result.current.status).toBe("idle");
  });

  it("with auto-save off, or once the tab moves to another trust, an edit is not stored", async () => {
    const off = open(false);
    await advance(0);
    act(() => off.result.current.edit("typed"));
    await advance(TERMS_AUTOSAVE_DELAY_MS * 2);
    expect(stores()).toEqual([]);
    off.unmount();

    const { result, rerender } = open(true, "t1");
    await advance(0);
    act(() => result.current.edit("typed for t1"));
    rerender({ trustId: "t2" });
    await advance(TERMS_AUTOSAVE_DELAY_MS * 2);
    expect(stores()).toEqual([]);
    expect(result.current.terms).toBe("Stored terms of t2");
  });

  it("a failing auto-save goes back to idle; a failing save rejects with the error text", async () => {
    bridge.handlers.update_trust_terms = () => {
      throw "database is locked";
    };
    const { result } = open();
    await advance(0);
    act(() => result.current.edit("x"));
    await advance(TERMS_AUTOSAVE_DELAY_MS);
    expect(result.current.status).toBe("idle");
    expect(console.error).toHaveBeenCalledWith("Debounced terms save failed:", "database is locked");
    await expect(result.current.save()).rejects.toBe("database is locked");
  });

  it("the preview is loaded on request, and a failure leaves none to show", async () => {
    const { result } = open();
    await advance(0);
    let shown = false;
    await act(async () => {
      shown = await result.current.loadPreview();
    });
    expect([shown, result.current.preview]).toEqual([true, "Filled terms"]);
    bridge.handlers.generate_terms_preview_command = () => {
      throw "no trust";
    };
    await act(async () => {
      shown = await result.current.loadPreview();
    });
    expect(shown).toBe(false);
  });
});
