// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ConfirmDialog } from "./ConfirmDialog";
import { useConfirm } from "./useConfirm";

afterEach(cleanup);

describe("ConfirmDialog", () => {
  it("renders nothing when isOpen is false", () => {
    const { container } = render(
      <ConfirmDialog isOpen={false} message="Delete?" onConfirm={vi.fn()} onCancel={vi.fn()} />,
    );
    expect(container.innerHTML).toBe("");
  });

  it("without title and confirmText shows no heading and a 'Confirm' button after 'Cancel'", () => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    render(
      <ConfirmDialog
        message='Are you sure you want to delete "<b>Smith</b>"?'
        onConfirm={onConfirm}
        onCancel={onCancel}
      />,
    );
    expect(screen.queryByRole("heading")).toBeNull();
    expect(screen.getByText('Are you sure you want to delete "<b>Smith</b>"?')).toBeTruthy();
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["Cancel", "Confirm"]);
    fireEvent.click(screen.getByText("Confirm"));
    fireEvent.click(screen.getByText("Cancel"));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it("shows its title and confirm label and never closes itself", () => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    render(
      <ConfirmDialog
        title="Restore Version"
        confirmText="Restore"
        message="m"
        onConfirm={onConfirm}
        onCancel={onCancel}
      />,
    );
    expect(screen.getByRole("heading").textContent).toBe("Restore Version");
    fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.click(screen.getByRole("alertdialog").parentElement!);
    expect(onConfirm).not.toHaveBeenCalled();
    expect(onCancel).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Restore" })).toBeTruthy();
  });

  it("is named by its title, or by its question without one", () => {
    render(<ConfirmDialog title="Restore Version" message="Restore it?" onConfirm={vi.fn()} onCancel={vi.fn()} />);
    expect(screen.getByRole("alertdialog", { name: "Restore Version" })).toBeTruthy();
    cleanup();
    render(<ConfirmDialog message="Delete it?" onConfirm={vi.fn()} onCancel={vi.fn()} />);
    expect(screen.getByRole("alertdialog", { name: "Delete it?" })).toBeTruthy();
  });

  it("takes the focus while open and gives it back when it goes away", () => {
    const opener = document.createElement("button");
    document.body.append(opener);
    opener.focus();
    const { rerender } = render(<ConfirmDialog message="Delete it?" onConfirm={vi.fn()} onCancel={vi.fn()} />);
    expect(document.activeElement?.textContent).toBe("Cancel");
    rerender(<ConfirmDialog isOpen={false} message="Delete it?" onConfirm={vi.fn()} onCancel={vi.fn()} />);
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });
});

describe("useConfirm", () => {
  it("answers true through onConfirm and false through cancel, clearing the question each time", async () => {
    const { result } = renderHook(() => useConfirm());
    expect(result.current.confirmState).toBeNull();

    let answer!: Promise<boolean>;
    act(() => {
      answer = result.current.confirm("Delete this amendment?");
    });
    expect(result.current.confirmState?.message).toBe("Delete this amendment?");
    act(() => result.current.confirmState!.onConfirm());
    await expect(answer).resolves.toBe(true);
    expect(result.current.confirmState).toBeNull();

    act(() => {
      answer = result.current.confirm("Restore this version?");
    });
    act(() => result.current.cancel());
    await expect(answer).resolves.toBe(false);
    expect(result.current.confirmState).toBeNull();
  });

  it("answers a replaced question with false and keeps the new one on screen", async () => {
    const { result } = renderHook(() => useConfirm());
    let first!: Promise<boolean>;
    let second!: Promise<boolean>;
    act(() => {
      first = result.current.confirm("first");
    });
    const staleRecord = result.current.confirmState!;
    act(() => {
      second = result.current.confirm("second");
    });
    await expect(first).resolves.toBe(false);
    expect(result.current.confirmState?.message).toBe("second");

    act(() => staleRecord.onConfirm());
    expect(result.current.confirmState?.message).toBe("second");
    act(() => result.current.confirmState!.onConfirm());
    await expect(second).resolves.toBe(true);
  });

  it("drives ConfirmDialog so that the caller's refusal branch runs on Cancel", async () => {
    const deleted: string[] = [];
    function Owner() {
      const { confirm, confirmState, cancel } = useConfirm();
      const remove = async () => {
        if (await confirm("Are you sure you want to delete this item?")) deleted.push("item");
        else deleted.push("kept");
      };
      return (
        <>
          <button onClick={remove}>Delete</button>
          {confirmState && (
            <ConfirmDialog message={confirmState.message} onConfirm={confirmState.onConfirm} onCancel={cancel} />
          )}
        </>
      );
    }
    render(<Owner />);
    await act(async () => fireEvent.click(screen.getByText("Delete")));
    await act(async () => fireEvent.click(screen.getByText("Cancel")));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    await act(async () => fireEvent.click(screen.getByText("Delete")));
    await act(async () => fireEvent.click(screen.getByText("Confirm")));
    expect(deleted).toEqual(["kept", "item"]);
  });
});
