// @vitest-environment jsdom
// The clause editor's data against a stand-in bridge, with a fake clock for the delayed store.
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ClauseConfig } from "../../bridge";
import { installFakeBridge, type FakeBridge } from "../../test/fakeBridge";
import {
  CLAUSE_SAVE_DELAY_MS,
  REPLACE_EDITS_QUESTION,
  SYNCED_SHOWN_MS,
  updateEntry,
  useClauseConfig,
} from "./useClauseConfig";

const clause = (clause_id: string, custom_text: string | null = null): ClauseConfig => ({
  clause_id,
  category: "core",
  is_included: true,
  custom_text,
  order: 1,
});
const STORED = [clause("c1"), clause("c2")];
const ASSEMBLED = "Assembled terms";

let bridge: FakeBridge;
let storedTerms: string;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  storedTerms = ASSEMBLED;
  bridge = installFakeBridge({
    get_templates: () => [{ id: "c1", name: "One", default_terms: "first", category: "core" }],
    get_trust_clause_configs: () => JSON.stringify({ clauses: JSON.stringify(STORED) }),
    get_amendment_clauses_for_terms: () =>
      JSON.stringify([{ id: "a1", amendment_name: "First", is_included_in_terms: false }]),
    get_trust: (args) => ({ id: args.id, name: "Trust", type: "living", terms: storedTerms }),
    generate_terms_command: () => ASSEMBLED,
    save_trust_clause_configs: () => null,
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

function open(trustId = "t1") {
  const onTermsUpdated = vi.fn();
  const hook = renderHook(
    (props: { trustId: string }) => useClauseConfig({ trustId: props.trustId, isOpen: true, onTermsUpdated }),
    {
      initialProps: { trustId },
    },
  );
  return { ...hook, onTermsUpdated };
}

const saves = () =>
  bridge.calls.filter(([c]) => c === "save_trust_clause_configs").map(([, a]) => JSON.parse(String(a.clauses)));
const wording = (text: string) => updateEntry("c1", () => ({ custom_text: text }));

describe("useClauseConfig loading", () => {
  it("reads the stored list, all of it collapsed, and the amendment clauses", async () => {
    const { result } = open();
    expect(result.current.loading).toBe(true);
    await advance(0);
    expect(result.current).toMatchObject({ loading: false, loadError: null, config: STORED });
    expect([...result.current.collapsed]).toEqual(["c1", "c2"]);
    expect(result.current.amendmentClauses.map((c) => c.id)).toEqual(["a1"]);
  });

  it.each([
    ["a reply that is no JSON", () => "not json"],
    ["a stored list that is no list", () => JSON.stringify({ clauses: '{"a":1}' })],
    ["an entry that is no clause", () => JSON.stringify({ clauses: JSON.stringify([{ order: 1 }]) })],
    [
      "a failing command",
      () => {
        throw "database is locked";
      },
    ],
  ])("%s is shown as the reason and never replaced", async (_, reply) => {
    bridge.handlers.get_trust_clause_configs = reply;
    const { result } = open();
    await advance(0);
    expect(result.current.loading).toBe(false);
    expect(result.current.loadError).toMatch(/^Failed to load clause configuration: ./);
    expect(result.current.config).toEqual([]);
    await advance(CLAUSE_SAVE_DELAY_MS * 2);
    expect(saves()).toEqual([]);
  });

  it("a trust with no stored list gets the catalogue's defaults for its type", async () => {
    bridge.handlers.get_trust_clause_configs = () => JSON.stringify({ clauses: null });
    const { result } = open();
    await advance(0);
    expect(result.current.loadError).toBeNull();
    expect(result.current.config.map((c) => c.clause_id)).toEqual(["c1"]);
  });
});

describe("useClauseConfig storing", () => {
  it("a wording change is stored once, after the delay from the last keystroke, then the terms are rebuilt", async () => {
    const { result, onTermsUpdated } = open();
    await advance(0);
    act(() => result.current.changeLater(wording("a")));
    await advance(CLAUSE_SAVE_DELAY_MS - 1);
    act(() => result.current.changeLater(wording("ab")));
    await advance(CLAUSE_SAVE_DELAY_MS - 1);
    expect(saves()).toEqual([]);
    expect(result.current.config[0].custom_text).toBe("ab");
    await advance(1);
    expect(saves()).toEqual([[clause("c1", "ab"), clause("c2")]]);
    expect(bridge.calls.map(([c]) => c).slice(-2)).toEqual(["generate_terms_command", "update_trust_terms"]);
    expect(onTermsUpdated).toHaveBeenCalledWith(ASSEMBLED);
    expect(result.current.sync).toBe("saved");
    await advance(SYNCED_SHOWN_MS);
    expect(result.current.sync).toBe("idle");
  });

  it("the rebuilt terms are handed back only while the editor still shows the trust they were rebuilt for", async () => {
    let answer: (() => void) | null = null;
    bridge.handlers.update_trust_terms = () => new Promise((resolve) => (answer = () => resolve(null)));
    const { result, rerender, onTermsUpdated } = open("t1");
    await advance(0);
    act(() => void result.current.changeNow(updateEntry("c2", () => ({ is_included: false }))));
    await advance(0);
    rerender({ trustId: "t2" });
    await advance(0);
    act(() => answer!());
    await advance(0);
    expect(onTermsUpdated).not.toHaveBeenCalled();
  });

  it("a rebuild is announced to the owner before its text is stored, and its end handed back, failed or not", async () => {
    const handBacks: (string | null)[] = [];
    // The stores of the rebuilt terms sent before each rebuild was announced.
    const begun: number[] = [];
    const beginRebuild = () => {
      begun.push(bridge.calls.filter(([c]) => c === "update_trust_terms").length);
      return (terms: string | null) => handBacks.push(terms);
    };
    const hook = renderHook(() =>
      useClauseConfig({ trustId: "t1", isOpen: true, onTermsUpdated: vi.fn(), beginRebuild }),
    );
    await advance(0);
    act(() => void hook.result.current.changeNow(updateEntry("c2", () => ({ is_included: false }))));
    await advance(0);
    bridge.handlers.update_trust_terms = () => {
      throw "terms refused";
    };
    act(() => void hook.result.current.changeNow(updateEntry("c2", () => ({ is_included: true }))));
    await advance(0);
    expect({ begun, handBacks }).toEqual({
      begun: [0, 1],
      handBacks: [ASSEMBLED, null],
    });
  });

  it("a delayed change typed for one trust is dropped when the editor moves to another", async () => {
    const { result, rerender } = open("t1");
    await advance(0);
    act(() => result.current.changeLater(wording("for t1")));
    rerender({ trustId: "t2" });
    await advance(CLAUSE_SAVE_DELAY_MS * 2);
    expect(saves()).toEqual([]);
  });

  it("terms edited by hand are replaced only when the user agrees; a refusal puts the stored wording back", async () => {
    storedTerms = "Terms the user edited";
    const { result } = open();
    await advance(0);
    act(() => result.current.changeLater(wording("new")));
    await advance(CLAUSE_SAVE_DELAY_MS);
    expect(result.current.question?.message).toBe(REPLACE_EDITS_QUESTION);
    act(() => result.current.cancelQuestion());
    await advance(0);
    expect(saves()).toEqual([]);
    expect(result.current.config).toEqual(STORED);

    act(() => void result.current.changeNow(updateEntry("c2", () => ({ is_included: false }))));
    await advance(0);
    act(() => result.current.question?.onConfirm());
    await advance(0);
    expect(saves()).toEqual([[clause("c1"), { ...clause("c2"), is_included: false }]]);
  });

  it("a failing store leaves the status idle and reports the failure", async () => {
    bridge.handlers.save_trust_clause_configs = () => {
      throw "disk full";
    };
    const { result, onTermsUpdated } = open();
    await advance(0);
    act(() => void result.current.changeNow(updateEntry("c1", () => ({ is_included: false }))));
    await advance(0);
    expect(result.current.sync).toBe("idle");
    expect(console.error).toHaveBeenCalledWith("Save and sync failed:", "disk full");
    expect(onTermsUpdated).not.toHaveBeenCalled();
  });
});
