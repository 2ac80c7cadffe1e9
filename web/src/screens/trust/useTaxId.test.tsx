// @vitest-environment jsdom
// The tax tab's commands against a stand-in bridge: the check before sending, and what is shown after.
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../test/fakeBridge";
import { TAX_ID_START, useTaxId, type TaxIdState } from "./useTaxId";

let bridge: FakeBridge;
afterEach(cleanup);
beforeEach(() => {
  bridge = installFakeBridge({
    set_trust_tax_id: () => null,
    get_trust_tax_id: () => "12-3456789",
    clear_trust_tax_id: () => null,
  });
});

function setUp(state: Partial<TaxIdState>) {
  const update = vi.fn();
  const setValue = vi.fn();
  const setPageError = vi.fn();
  const { result } = renderHook(() =>
    useTaxId({ trustId: "t1", state: { ...TAX_ID_START, editing: true, ...state }, update, setValue, setPageError }),
  );
  return { actions: result.current, update, setValue, setPageError };
}

describe("useTaxId", () => {
  it("an identifier of the wrong form is refused with a message and nothing sent", async () => {
    const { actions, update, setValue } = setUp({ idType: "ein", input: "12-345" });
    await act(() => actions.save());
    expect(update).toHaveBeenLastCalledWith({ message: expect.stringMatching(/./) });
    expect(bridge.calls).toEqual([]);
    expect(setValue).not.toHaveBeenCalled();
  });

  it("a valid identifier is stored and what the back end keeps is shown", async () => {
    const { actions, update, setValue } = setUp({ idType: "ein", input: " 12-3456789 " });
    await act(() => actions.save());
    expect(bridge.calls).toEqual([
      ["set_trust_tax_id", { trustId: "t1", taxId: "12-3456789" }],
      ["get_trust_tax_id", { trustId: "t1" }],
    ]);
    expect(setValue).toHaveBeenCalledWith("12-3456789");
    expect(update).toHaveBeenCalledWith({ input: "", editing: false });
    expect(update).toHaveBeenLastCalledWith({ saving: false });
  });

  it("a failing store shows the error on the page and leaves the form open", async () => {
    bridge.handlers.set_trust_tax_id = () => {
      throw "App must be unlocked";
    };
    const { actions, update, setPageError } = setUp({ idType: "ssn", input: "123-45-6789" });
    await act(() => actions.save());
    expect(setPageError).toHaveBeenCalledWith("App must be unlocked");
    expect(update).not.toHaveBeenCalledWith({ input: "", editing: false });
    expect(update).toHaveBeenLastCalledWith({ saving: false });
  });
});
