// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ResultNotice, noticeKind } from "./ResultNotice";
import { backupSavedNotice, importNotice } from "./settingsText";

beforeEach(() => {
  vi.useFakeTimers();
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

const WITHOUT_FILE =
  "Document 'Deed' of trust 'Oak' was imported without its file: the file is not in the backup's documents folder";

describe("ResultNotice", () => {
  it.each([
    ["Backup saved successfully!", "success"],
    [backupSavedNotice("Backup saved to: /tmp/b.json"), "success"],
    ["Imported 2 trust(s) successfully.", "success"],
    ["Export failed: disk full", "failure"],
    ["Import failed: bad file", "failure"],
    // The problems a success names are a warning whatever words they hold.
    [importNotice({ imported: 1, errors: [WITHOUT_FILE] }), "warning"],
    [importNotice({ imported: 0, errors: ["Missing 'trust' in trust data"] }), "warning"],
    [importNotice({ imported: 1, errors: ["Trust 'Plan failed' was not imported"] }), "warning"],
    [
      backupSavedNotice(
        "Backup saved to: /tmp/b.json. These documents are in it without their files: 'Deed' (the file is missing)",
      ),
      "warning",
    ],
    ["Importing...", "progress"],
  ])("%j is a %s", (text, kind) => {
    expect(noticeKind(text)).toBe(kind);
    show(text);
    expect(screen.getByTestId("n-box").dataset.kind).toBe(kind);
  });

  it("closes a success after its time from when it is shown, whether or not the window has the focus", () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(false);
    const { onClose } = show("Backup saved successfully!");
    act(() => window.dispatchEvent(new Event("blur")));
    act(() => vi.advanceTimersByTime(2900));
    expect(onClose).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(200));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("holds a success while the pointer rests on it and counts on from there", () => {
    const { onClose } = show("Backup saved successfully!");
    act(() => vi.advanceTimersByTime(1000));
    fireEvent.mouseEnter(screen.getByTestId("n-box"));
    act(() => vi.advanceTimersByTime(10000));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseLeave(screen.getByTestId("n-box"));
    act(() => vi.advanceTimersByTime(1900));
    expect(onClose).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(200));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each(["Export failed: disk full", importNotice({ imported: 1, errors: [WITHOUT_FILE] })])(
    "gives a new text its full time and keeps %j until it is closed",
    (kept) => {
      const { onClose, view } = show("Backup saved successfully!");
      act(() => vi.advanceTimersByTime(2500));
      view.rerender(<ResultNotice text={kept} onClose={onClose} shownMs={3000} testId="n" />);
      act(() => vi.advanceTimersByTime(60000));
      expect(onClose).not.toHaveBeenCalled();
      expect(screen.getByRole("alert").textContent).toContain(kept);
      fireEvent.click(screen.getByRole("button", { name: "Close notice" }));
      expect(onClose).toHaveBeenCalledTimes(1);
    },
  );
});
