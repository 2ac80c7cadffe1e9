// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { dayFormatOf, dayPlaceholder, showDay } from "../lib/dayText";
import { DateField } from "./DateField";

afterEach(cleanup);

const format = dayFormatOf();
const values: string[] = [];

function Owner({ start = "" }: { start?: string }) {
  const [value, setValue] = useState(start);
  return (
    <>
      <button type="button" onClick={() => setValue("")}>
        Empty it
      </button>
      <DateField
        name="day"
        ariaLabel="Day"
        value={value}
        onValue={(v) => {
          values.push(v);
          setValue(v);
        }}
        className=""
      />
      <output data-testid="held">{value}</output>
    </>
  );
}

const field = () => screen.getByRole("textbox", { name: "Day" }) as HTMLInputElement;
const held = () => screen.getByTestId("held").textContent;

describe("DateField", () => {
  it("shows nothing but the user's format when empty", () => {
    render(<Owner />);
    expect(field().value).toBe("");
    expect(field().placeholder).toBe(dayPlaceholder(format));
  });

  it("holds a day typed in the user's way, the text of an unfinished one, and nothing once emptied", () => {
    values.length = 0;
    render(<Owner />);
    const typed = showDay("2025-03-07", format);
    fireEvent.change(field(), { target: { value: typed.slice(0, 5) } });
    expect(held()).toBe(typed.slice(0, 5));
    expect(field().getAttribute("aria-invalid")).toBe("true");
    fireEvent.change(field(), { target: { value: typed } });
    expect(held()).toBe("2025-03-07");
    expect(field().dataset.value).toBe("2025-03-07");
    fireEvent.blur(field());
    expect(field().value).toBe(typed);
    fireEvent.change(field(), { target: { value: "" } });
    expect(held()).toBe("");
  });

  it("shows a value its owner sets in place of what was being typed", () => {
    render(<Owner />);
    fireEvent.change(field(), { target: { value: showDay("2025-03-07", format) } });
    fireEvent.click(screen.getByRole("button", { name: "Empty it" }));
    expect(held()).toBe("");
    expect(field().value).toBe("");
  });

  it("opens its calendar on the button, takes a day chosen and closes", () => {
    render(<Owner start="2025-03-07" />);
    fireEvent.click(screen.getByRole("button", { name: "Choose a date" }));
    const calendar = screen.getByRole("dialog");
    expect(document.activeElement?.getAttribute("data-day")).toBe("2025-03-07");
    fireEvent.keyDown(document.activeElement!, { key: "ArrowRight" });
    expect(document.activeElement?.getAttribute("data-day")).toBe("2025-03-08");
    fireEvent.keyDown(document.activeElement!, { key: "PageDown" });
    expect(document.activeElement?.getAttribute("data-day")).toBe("2025-04-08");
    act(() => (document.activeElement as HTMLElement).click());
    expect(calendar.isConnected).toBe(false);
    expect(held()).toBe("2025-04-08");
    expect(document.activeElement).toBe(field());
  });

  it("closes its calendar on Escape and on a click elsewhere, keeping the day it held", () => {
    render(<Owner start="2025-01-31" />);
    const button = screen.getByRole("button", { name: "Choose a date" });
    fireEvent.click(button);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(button);
    // The month after January 31st has no 31st: the calendar goes to its last day.
    fireEvent.keyDown(document.activeElement!, { key: "PageDown" });
    expect(document.activeElement?.getAttribute("data-day")).toBe("2025-02-28");
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(held()).toBe("2025-01-31");
  });
});
