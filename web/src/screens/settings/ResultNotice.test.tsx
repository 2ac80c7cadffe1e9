// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ResultNotice, noticeKind } from "./ResultNotice";

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(document, "hasFocus").mockReturnValue(true);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const show = (text: string, onClose = vi.fn()) => {
  const view = render(<ResultNotice text={text} onClose={onClose} shownMs={3000} testId="n" />);
  return { onClose, view };
};

describe("ResultNotice", () => {
  it.each([
    ["Backup saved successfully!", "success"],
    ["Export failed: disk full", "failure"],
    ["Import failed: bad file", "failure"],
    ["Imported 1 trust(s) successfully. Errors: Trust A", "failure"],
    ["Backup saved. These documents are in it without their files: 'Deed' (its file is missing)", "failure"],
    ["Importing...", "progress"],
  ])("%j is a %s", (text, kind) => {
    expect(noticeKind(text)).toBe(kind);
    show(text);
    expect(screen.getByTestId("n-box").dataset.kind).toBe(kind);
  });

  it("closes a success after its time, held while the pointer rests on it and while the window has no focus", () => {
    const { onClose } = show("Backup saved successfully!");
    act(() => vi.advanceTimersByTime(1000));
    fireEvent.mouseEnter(screen.getByTestId("n-box"));
    act(() => vi.advanceTimersByTime(10000));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseLeave(screen.getByTestId("n-box"));
    act(() => window.dispatchEvent(new Event("blur")));
    act(() => vi.advanceTimersByTime(10000));
    expect(onClose).not.toHaveBeenCalled();
    act(() => window.dispatchEvent(new Event("focus")));
    act(() => vi.advanceTimersByTime(1900));
    expect(onClose).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(200));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("gives a new text its full time and keeps a failure until it is closed", () => {
    const { onClose, view } = show("Backup saved successfully!");
    act(() => vi.advanceTimersByTime(2500));
    view.rerender(<ResultNotice text="Export failed: disk full" onClose={onClose} shownMs={3000} testId="n" />);
    act(() => vi.advanceTimersByTime(60000));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Close notice" }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("alert").textContent).toContain("Export failed: disk full");
  });
});
