// @vitest-environment jsdom
// One amendment's data against a stand-in bridge: loading, additions and their reload.
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../test/fakeBridge";
import { useAmendment } from "./useAmendment";

const amendment = { id: "m1", trust_id: "t1", name: "First", description: null, effective_date: null, status: "draft" };
const clause = { id: "c1", amendment_id: "m1", new_text: "Pets", is_included_in_terms: false };
let bridge: FakeBridge;
let clauses: unknown[];

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  clauses = [];
  bridge = installFakeBridge({
    get_amendment_detail: () => JSON.stringify({ amendment, clauses, signatures: [] }),
    add_amendment_clause: () => {
      clauses = [clause];
      return clause;
    },
  });
});

afterEach(cleanup);

describe("useAmendment", () => {
  it("loads the detail, and an addition is stored, reported and read back", async () => {
    const { result } = renderHook(() => useAmendment("m1"));
    expect(result.current.loading).toBe(true);
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.amendment?.name).toBe("First");
    const stored = vi.fn();
    await act(() => result.current.addClause("Pets", stored));
    expect(stored).toHaveBeenCalledOnce();
    expect(result.current.clauses).toEqual([clause]);
    expect(bridge.calls.find(([c]) => c === "add_amendment_clause")?.[1]).toMatchObject({
      amendmentId: "m1",
      newText: "Pets",
    });
  });

  it.each([
    [
      "a failing command",
      () => {
        throw "Query returned no rows";
      },
      "Query returned no rows",
    ],
    ["a reply that is no JSON", () => "<html>", "The answer to get_amendment_detail was not in the expected form"],
    [
      "a clause without its text",
      () => JSON.stringify({ amendment, clauses: [{ id: "c1" }] }),
      "The answer to get_amendment_detail was not in the expected form",
    ],
  ])("%s ends the loading with nothing shown and the reason logged", async (_, reply, reason) => {
    bridge.handlers.get_amendment_detail = reply;
    const { result } = renderHook(() => useAmendment("m1"));
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect([result.current.amendment, result.current.clauses]).toEqual([null, []]);
    expect(console.error).toHaveBeenCalledWith("Failed to load amendment:", reason);
  });

  it("a failing addition keeps the form's text and reloads nothing", async () => {
    bridge.handlers.add_amendment_signature = () => {
      throw "database is locked";
    };
    const { result } = renderHook(() => useAmendment("m1"));
    await waitFor(() => expect(result.current.loading).toBe(false));
    const stored = vi.fn();
    const signature = { signerName: "Ann", signerType: "grantor", signedDate: "2026-01-01", notes: "" };
    await act(() => result.current.addSignature(signature, stored));
    expect(stored).not.toHaveBeenCalled();
    expect(bridge.calls.filter(([c]) => c === "get_amendment_detail")).toHaveLength(1);
    expect(bridge.calls.find(([c]) => c === "add_amendment_signature")?.[1]).toMatchObject({ notes: null });
  });
});
