// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Modal, type ModalIcon } from "./Modal";

function show(icon: ModalIcon, props: { title?: string; message?: string } = {}) {
  const onClose = vi.fn();
  const view = render(
    <Modal
      isOpen
      onClose={onClose}
      icon={icon}
      title={props.title ?? "Export"}
      message={props.message ?? "Saved to file"}
    />,
  );
  return { onClose, view };
}

describe("Modal", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("draws nothing while closed and ignores Escape then", () => {
    const onClose = vi.fn();
    const { container } = render(<Modal isOpen={false} onClose={onClose} icon="error" title="Error" message="m" />);
    expect(container.innerHTML).toBe("");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
  });

  it("closes a success message by itself after 3000 ms", () => {
    const { onClose } = show("success");
    act(() => vi.advanceTimersByTime(2999));
    expect(onClose).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each<ModalIcon>(["error", "info"])("keeps an %s message open until the user closes it", (icon) => {
    const { onClose } = show(icon);
    act(() => vi.advanceTimersByTime(60_000));
    expect(onClose).not.toHaveBeenCalled();
  });

  it("does not restart the success timer when the owner re-renders with a new close action", () => {
    const first = vi.fn();
    const second = vi.fn();
    const { rerender } = render(<Modal isOpen onClose={first} icon="success" title="Done" message="m" />);
    act(() => vi.advanceTimersByTime(2000));
    rerender(<Modal isOpen onClose={second} icon="success" title="Done" message="m" />);
    act(() => vi.advanceTimersByTime(1000));
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });

  it("cancels the success timer when the dialog is closed another way", () => {
    const onClose = vi.fn();
    const { rerender } = render(<Modal isOpen onClose={onClose} icon="success" title="Done" message="m" />);
    fireEvent.click(screen.getByRole("button", { name: "OK" }));
    expect(onClose).toHaveBeenCalledTimes(1);
    rerender(<Modal isOpen={false} onClose={onClose} icon="success" title="Done" message="m" />);
    act(() => vi.advanceTimersByTime(5000));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("closes on OK, on Escape anywhere and on a click on the backdrop, not on a click inside", () => {
    const { onClose } = show("error", { message: "Failed to export: disk full" });
    fireEvent.click(screen.getByText("Failed to export: disk full"));
    fireEvent.click(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(document.body, { key: "Enter" });
    expect(onClose).not.toHaveBeenCalled();

    fireEvent.click(screen.getByTestId("modal-backdrop"));
    fireEvent.keyDown(document.body, { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "OK" }));
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it("removes its Escape listener when it closes", () => {
    const onClose = vi.fn();
    const { rerender } = render(<Modal isOpen onClose={onClose} icon="info" title="t" message="m" />);
    rerender(<Modal isOpen={false} onClose={onClose} icon="info" title="t" message="m" />);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
  });

  it("shows no heading for an empty title, and shows texts as text", () => {
    show("info", { title: "", message: "<b>Trust</b> & <i>Co</i>" });
    expect(screen.queryByRole("heading")).toBeNull();
    expect(screen.getByText("<b>Trust</b> & <i>Co</i>")).toBeTruthy();
    expect(screen.getByRole("dialog").querySelector("b")).toBeNull();
    expect(screen.getByRole("button", { name: "OK" })).toBe(document.activeElement);
  });

  it("shows the title as a heading and the picture of its icon", () => {
    show("error", { title: "Error" });
    expect(screen.getByRole("heading").textContent).toBe("Error");
    expect(screen.getByRole("dialog").querySelector("[data-icon]")?.getAttribute("data-icon")).toBe("error");
  });
});
