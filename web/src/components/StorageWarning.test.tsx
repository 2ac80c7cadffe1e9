// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { STORAGE_WARNING_EVENT } from "../bridge";
import StorageWarning from "./StorageWarning";

afterEach(cleanup);

const send = (detail: unknown) =>
  act(() => void window.dispatchEvent(new CustomEvent(STORAGE_WARNING_EVENT, { detail })));

describe("StorageWarning", () => {
  it("shows nothing until a warning comes, then its text as text until it is closed", () => {
    render(<StorageWarning />);
    expect(screen.queryByTestId("storage-warning")).toBeNull();
    send("Saved, but <b>the disk</b> did not confirm it.");
    const box = screen.getByRole("alert");
    expect(box.textContent).toContain("Saved, but <b>the disk</b> did not confirm it.");
    expect(box.querySelector("b")).toBeNull();
    fireEvent.click(screen.getByTestId("storage-warning-close"));
    expect(screen.queryByTestId("storage-warning")).toBeNull();
  });

  it.each([[undefined], [""], [42], [{ text: "x" }]])("ignores an event whose detail is %j", (detail) => {
    render(<StorageWarning />);
    send(detail);
    expect(screen.queryByTestId("storage-warning")).toBeNull();
  });
});
