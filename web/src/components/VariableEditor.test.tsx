// @vitest-environment jsdom
import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { VariableEditor, isInVariableBadge, readEditorText } from "./VariableEditor";

afterEach(cleanup);

function field(value: string, onChange = vi.fn()) {
  const view = render(<VariableEditor value={value} onChange={onChange} className="extra" />);
  return { el: view.container.querySelector(".variable-editor") as HTMLDivElement, view, onChange };
}

describe("VariableEditor", () => {
  it.each([
    "The {{TRUST_NAME}} takes effect on {{EFFECTIVE_DATE}}.",
    'Stored <script>window.ran = 1</script> and <img src=x onerror="window.ran = 2"> & {{A}} < b',
    "line one\nline  two {{lower_case}}\n",
  ])("shows %j with badges and reads it back unchanged", (value) => {
    const { el } = field(value);
    expect(el.className).toContain("extra");
    expect(el.querySelector("script, img")).toBeNull();
    const badges = Array.from(el.querySelectorAll(".variable-badge")) as HTMLElement[];
    expect(badges.map((b) => b.textContent)).toEqual(value.match(/\{\{\w+\}\}/g) ?? []);
    badges.forEach((b) => expect(b.contentEditable).toBe("false"));
    expect(readEditorText(el)).toBe(value);
  });

  it("reports every edit, also one that follows the last before its echo settled", () => {
    vi.useFakeTimers();
    const { el, onChange } = field("a");
    el.textContent = "ab";
    fireEvent.input(el);
    el.textContent = "abc";
    fireEvent.input(el);
    expect(onChange.mock.calls.map((c) => c[0])).toEqual(["ab", "abc"]);
    vi.useRealTimers();
  });

  it("makes no badge of blanks inside braces or single braces", () => {
    const { el } = field("{{ A }} {B} {{}}");
    expect(el.querySelectorAll(".variable-badge")).toHaveLength(0);
  });

  it("rebuilds on an outside change and finds badges from inside", () => {
    const { el, view, onChange } = field("old {{A}}");
    view.rerender(<VariableEditor value="new {{B}} text" onChange={onChange} />);
    expect(readEditorText(el)).toBe("new {{B}} text");
    const badge = el.querySelector("[data-var='B']") as HTMLElement;
    expect(isInVariableBadge(badge.firstChild)).toBe(true);
    expect(isInVariableBadge(el.firstChild)).toBe(false);
  });

  it("swallows Backspace inside a badge and removes a badge just before the caret whole", () => {
    const { el, onChange } = field("a {{A}}b");
    const badge = el.querySelector(".variable-badge") as HTMLElement;
    const selection = window.getSelection()!;
    const at = (node: Node, offset: number) => {
      const r = document.createRange();
      r.setStart(node, offset);
      r.collapse(true);
      selection.removeAllRanges();
      selection.addRange(r);
    };
    at(badge.firstChild!, 3);
    expect(fireEvent.keyDown(el, { key: "Backspace" })).toBe(false);
    expect(fireEvent.keyDown(el, { key: "Delete" })).toBe(false);
    expect(readEditorText(el)).toBe("a {{A}}b");
    at(el.lastChild!, 0);
    fireEvent.keyDown(el, { key: "Backspace" });
    expect(readEditorText(el)).toBe("a b");
    expect(onChange).toHaveBeenLastCalledWith("a b");
  });
});
