// @vitest-environment jsdom
import { useState } from "react";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { InputField } from "./formParts";

afterEach(cleanup);

function Percentage({ type }: { type: string }) {
  const [value, setValue] = useState("0");
  return <InputField label="Percentage" name="percentage" type={type} value={value} onValue={setValue} />;
}

it.each([
  ["number", ["01", "010", "0100"], "100"],
  ["number", ["0.", "0.5"], "0.5"],
  ["text", ["01"], "01"],
])("a %s field holding 0 typed into as %j reads %j", (type, typed, shown) => {
  render(<Percentage type={type} />);
  const field = screen.getByLabelText("Percentage") as HTMLInputElement;
  for (const text of typed) fireEvent.change(field, { target: { value: text } });
  expect(field.value).toBe(shown);
});
