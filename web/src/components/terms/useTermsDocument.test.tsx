// @vitest-environment jsdom
// The terms tab's data against a stand-in bridge, with a fake clock for the auto-save.
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { WINDOW_CLOSING_EVENT } from "../../bridge";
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

  it("with auto-save off an edit is stored only by Save, also when the tab goes", async () => {
    const { result, unmount } = open(false);
    await advance(0);
    act(() => result.current.edit("typed"));
    await advance(TERMS_AUTOSAVE_DELAY_MS * 2);
    unmount();
    await advance(0);
    expect(stores()).toEqual([]);
  });

  it.each([
    ["the tab moves to another trust", (tab: ReturnType<typeof open>) => tab.rerender({ trustId: "t2" })],
    ["the tab goes away", (tab: ReturnType<typeof open>) => tab.unmount()],
    ["the window is about to close", () => window.dispatchEvent(new Event(WINDOW_CLOSING_EVENT))],
    ["the page is left", () => window.dispatchEvent(new Event("pagehide"))],
  ])("an edit waiting for its auto-save is stored at once, and once, when %s", async (_, leave) => {
    const tab = open(true, "t1");
    await advance(0);
    act(() => tab.result.current.edit("typed for t1"));
    await advance(TERMS_AUTOSAVE_DELAY_MS - 1);
    act(() => leave(tab));
    await advance(0);
    expect(stores()).toEqual([{ trustId: "t1", terms: "typed for t1" }]);
    await advance(TERMS_AUTOSAVE_DELAY_MS * 2);
    expect(stores()).toHaveLength(1);
  });

  it("after a move to another trust the text of the new one is shown and stored under its own id", async () => {
    const { result, rerender } = open(true, "t1");
    await advance(0);
    act(() => result.current.edit("typed for t1"));
    rerender({ trustId: "t2" });
    await advance(0);
    expect(result.current.terms).toBe("Stored terms of t2");
    act(() => result.current.edit("typed for t2"));
    await advance(TERMS_AUTOSAVE_DELAY_MS);
    expect(stores()).toEqual([
      { trustId: "t1", terms: "typed for t1" },
      { trustId: "t2", terms: "typed for t2" },
    ]);
  });

  it("a failing auto-save shows its error and keeps the text, also for the tab opened again, until a store succeeds", async () => {
    bridge.handlers.update_trust_terms = () => {
      throw "terms refused";
    };
    const first = open(true, "failing");
    await advance(0);
    act(() => first.result.current.edit("kept words"));
    await advance(TERMS_AUTOSAVE_DELAY_MS);
    expect([first.result.current.terms, first.result.current.status, first.result.current.saveError]).toEqual([
      "kept words",
      "idle",
      "terms refused",
    ]);
    expect(console.error).toHaveBeenCalledWith("Debounced terms save failed:", "terms refused");
    first.unmount();

    // The edit stored on leaving fails as well: the next opening shows it, not the stored terms.
    const second = open(true, "failing");
    await advance(0);
    act(() => second.result.current.edit("kept words, more"));
    second.unmount();
    await advance(0);
    const third = open(true, "failing");
    await advance(0);
    expect([third.result.current.terms, third.result.current.saveError]).toEqual(["kept words, more", "terms refused"]);

    bridge.handlers.update_trust_terms = () => null;
    act(() => third.result.current.edit("kept words, stored"));
    await advance(TERMS_AUTOSAVE_DELAY_MS);
    expect([third.result.current.status, third.result.current.saveError]).toEqual(["saved", null]);
    third.unmount();
    const fourth = open(true, "failing");
    await advance(0);
    expect([fourth.result.current.terms, fourth.result.current.saveError]).toEqual(["Stored terms of failing", null]);
  });

  it("a failing save rejects with the error text; Cancel gives the kept text up", async () => {
    bridge.handlers.update_trust_terms = () => {
      throw "database is locked";
    };
    const first = open(true, "refused");
    await advance(0);
    act(() => first.result.current.edit("x"));
    await expect(first.result.current.save()).rejects.toBe("database is locked");
    first.unmount();
    const second = open(true, "refused");
    await advance(0);
    expect(second.result.current.terms).toBe("x");
    await act(() => second.result.current.discardEdits());
    expect([second.result.current.terms, second.result.current.saveError]).toEqual(["Stored terms of refused", null]);
    second.unmount();
    const third = open(true, "refused");
    await advance(0);
    expect(third.result.current.terms).toBe("Stored terms of refused");
  });

  it.each([
    ["stored terms, an edit auto-saved", "Stored", "Stored, kept"],
    ["no stored terms, an edit auto-saved", null, "Assembled terms, kept"],
    ["no stored terms, nothing stored", null, "Assembled terms"],
  ])("Cancel shows the document as kept (%s)", async (name, storedAtStart, shown) => {
    let stored: string | null = storedAtStart;
    bridge.handlers.get_trust = (args) => ({ id: args.id, name: "Trust", type: "living", terms: stored });
    bridge.handlers.update_trust_terms = (args) => {
      stored = String(args.terms);
      return null;
    };
    const { result } = open();
    await advance(0);
    if (name.endsWith("auto-saved")) {
      act(() => result.current.edit(`${result.current.terms}, kept`));
      await advance(TERMS_AUTOSAVE_DELAY_MS);
    }
    act(() => result.current.edit("given up"));
    await act(() => result.current.discardEdits());
    await advance(TERMS_AUTOSAVE_DELAY_MS);
    expect([result.current.terms, result.current.loading]).toEqual([shown, false]);
    expect(stores().map((a) => a.terms)).not.toContain("given up");
    // Kept is what an export prints: the shown text is stored as it is, or not at all.
    expect(stored ?? "Assembled terms").toBe(shown);
  });

  it("Cancel whose read fails keeps the edited text shown and editable, and says why", async () => {
    const { result } = open();
    await advance(0);
    act(() => result.current.edit("edited"));
    bridge.handlers.get_trust = () => {
      throw "database is locked";
    };
    let failure: unknown = null;
    await act(() => result.current.discardEdits().catch((e: unknown) => void (failure = e)));
    expect([failure, result.current.terms, result.current.loading]).toEqual(["database is locked", "edited", false]);
    await advance(TERMS_AUTOSAVE_DELAY_MS);
    expect(stores()).toEqual([]);
    act(() => result.current.edit("edited again"));
    await advance(TERMS_AUTOSAVE_DELAY_MS);
    expect(stores()).toEqual([{ trustId: "t1", terms: "edited again" }]);
  });

  it("Cancel while the tab waits for another trust's terms shows that trust's terms once read", async () => {
    let answer: (() => void) | null = null;
    const { result, rerender } = open(true, "t1");
    await advance(0);
    bridge.handlers.get_trust = (args) =>
      new Promise((resolve) => {
        answer = () =>
          resolve({ id: args.id, name: "Trust", type: "living", terms: `Stored terms of ${String(args.id)}` });
      });
    rerender({ trustId: "t2" });
    await advance(0);
    await act(() => result.current.discardEdits());
    expect([result.current.loading, result.current.terms]).toEqual([true, "Stored terms of t1"]);
    act(() => answer!());
    await advance(0);
    expect([result.current.loading, result.current.terms]).toEqual([false, "Stored terms of t2"]);
    expect(bridge.calls.filter(([c]) => c === "get_trust")).toHaveLength(2);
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
