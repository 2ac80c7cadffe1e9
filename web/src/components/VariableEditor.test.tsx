// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { fc, test as prop } from "@fast-check/vitest";
import { EditorView } from "@codemirror/view";
import { ChangeSet, EditorSelection, Text } from "@codemirror/state";
import { deleteCharBackward, deleteCharForward } from "@codemirror/commands";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { VariableEditor, applyChanges, isInVariableBadge } from "./VariableEditor";

// The editor measures lines through ranges, which the test document does not lay out.
beforeAll(() => {
  const none = () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] });
  Range.prototype.getClientRects ??= none as unknown as () => DOMRectList;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect(0, 0, 0, 0);
});

afterEach(cleanup);

function field(value: string, onChange = vi.fn()) {
  const view = render(<VariableEditor value={value} onChange={onChange} className="extra" testId="surface" />);
  const el = view.container.querySelector(".variable-editor") as HTMLDivElement;
  const surface = el.querySelector("[data-testid='surface']") as HTMLElement;
  const editor = EditorView.findFromDOM(el)!;
  return { el, surface, editor, view, onChange };
}

const textOf = (editor: EditorView) => editor.state.doc.toString();
const badgesIn = (el: HTMLElement) => Array.from(el.querySelectorAll(".variable-badge")) as HTMLElement[];
// The editor's own caret aids are images; none other may appear.
const foreignElements = (el: HTMLElement) => el.querySelectorAll("script, img:not(.cm-widgetBuffer), b");

describe("VariableEditor", () => {
  it.each([
    "The {{TRUST_NAME}} takes effect on {{EFFECTIVE_DATE}}.",
    'Stored <script>window.ran = 1</script> and <img src=x onerror="window.ran = 2"> & {{A}} < b <b>x</b>',
    "line one\nline  two {{lower_case}}\n",
    "carriage\r\nreturns\rkept {{A}}{{B}}",
    "",
  ])("shows %j with badges and reads it back unchanged", (value) => {
    const { el, surface, editor } = field(value);
    expect(el.className).toContain("extra");
    expect(surface.getAttribute("contenteditable")).toBe("true");
    expect(foreignElements(el)).toHaveLength(0);
    const badges = badgesIn(el);
    expect(badges.map((b) => b.textContent)).toEqual(value.match(/\{\{\w+\}\}/g) ?? []);
    badges.forEach((b) => expect(b.contentEditable).toBe("false"));
    expect(textOf(editor)).toBe(value);
  });

  it("reports every edit, also one that follows the last before its echo settled", () => {
    const { editor, onChange } = field("a");
    editor.dispatch({ changes: { from: 1, insert: "b" } });
    editor.dispatch({ changes: { from: 2, insert: "c" } });
    expect(onChange.mock.calls.map((c) => c[0])).toEqual(["ab", "abc"]);
  });

  it.each([
    ["one insertion", "abc", [{ from: 1, insert: "X" }]],
    ["a deletion", "abcdef", [{ from: 1, to: 4 }]],
    [
      "several stretches at once",
      "0123456789",
      [
        { from: 0, insert: "<" },
        { from: 3, to: 5, insert: "--" },
        { from: 10, insert: ">" },
      ],
    ],
    ["everything replaced", "old\ntext", [{ from: 0, to: 8, insert: "new\r\nlines\n" }]],
    ["astral characters kept whole", "a\u{1F441}b", [{ from: 3, insert: "\u{1F5E8}" }]],
  ])("applies %s to the text as the editor's own lines read", (_name, text, stretches) => {
    const changes = ChangeSet.of(stretches, text.length, "\n");
    expect(applyChanges(text, changes)).toBe(changes.apply(Text.of(text.split("\n"))).toString());
  });

  // Edits of one or several stretches, the owner's echo of each report and, a task later, new
  // values of the owner's, in any order: every report holds exactly what the field shows.
  const insertion = fc.constantFrom("", "x", " ", "\n", "\r\n", "{{A}}", "}}", "{{", "\u{1F441}");
  const step = fc.oneof(
    fc.record({ edit: fc.array(fc.tuple(fc.nat(), fc.nat(3), insertion), { minLength: 1, maxLength: 3 }) }),
    fc.record({ owner: fc.array(insertion, { maxLength: 6 }).map((p) => p.join("")) }),
    fc.constant({ echo: true }),
  );
  // Each new value of the owner's waits a task, so the runs are fewer and given longer.
  prop.prop([fc.array(insertion, { maxLength: 6 }), fc.array(step, { maxLength: 12 })], { numRuns: 60 })(
    "reports after every edit the whole text it shows",
    async (start, steps) => {
      const onChange = vi.fn();
      const { editor, view } = field(start.join(""), onChange);
      let owned = start.join("");
      for (const s of steps) {
        if ("edit" in s) {
          const length = editor.state.doc.length;
          // Sorted, apart, inside the text: the ranges of one transaction.
          let at = 0;
          const stretches = [];
          for (const [skip, width, insert] of s.edit) {
            const from = Math.min(at + (skip % 4), length);
            const to = Math.min(from + width, length);
            stretches.push({ from, to, insert });
            at = to + 1;
            if (at > length) break;
          }
          const before = textOf(editor);
          const reports = onChange.mock.calls.length;
          editor.dispatch({ changes: stretches });
          if (textOf(editor) !== before) expect(onChange).toHaveBeenCalledTimes(reports + 1);
          if (onChange.mock.calls.length > reports) expect(onChange.mock.lastCall?.[0]).toBe(textOf(editor));
        } else if ("owner" in s) {
          // The same value again is no change of the owner's: a real owner echoes each report.
          if (s.owner === owned) continue;
          await new Promise((r) => setTimeout(r, 0));
          owned = s.owner;
          view.rerender(<VariableEditor value={owned} onChange={onChange} className="extra" testId="surface" />);
          expect(textOf(editor)).toBe(owned);
        } else {
          owned = onChange.mock.lastCall?.[0] ?? owned;
          view.rerender(<VariableEditor value={owned} onChange={onChange} className="extra" testId="surface" />);
        }
      }
      cleanup();
    },
    30000,
  );

  it("makes no badge of blanks inside braces or single braces", () => {
    const { el } = field("{{ A }} {B} {{}}");
    expect(badgesIn(el)).toHaveLength(0);
  });

  it("rebuilds on an outside change without reporting it back, and finds badges from inside", () => {
    const { el, editor, view, onChange } = field("old {{A}}");
    view.rerender(<VariableEditor value="new {{B}} text" onChange={onChange} />);
    expect(textOf(editor)).toBe("new {{B}} text");
    expect(onChange).not.toHaveBeenCalled();
    const badge = el.querySelector("[data-var='B']") as HTMLElement;
    expect(isInVariableBadge(badge.firstChild)).toBe(true);
    expect(isInVariableBadge(el.querySelector(".cm-line"))).toBe(false);
  });

  it("swallows Backspace and Delete with the caret inside a badge", () => {
    const { el, surface, editor, onChange } = field("a {{A}}b");
    const badge = badgesIn(el)[0];
    const range = document.createRange();
    range.setStart(badge.firstChild!, 3);
    range.collapse(true);
    getSelection()!.removeAllRanges();
    getSelection()!.addRange(range);
    for (const key of ["Backspace", "Delete"]) {
      surface.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
    }
    expect(textOf(editor)).toBe("a {{A}}b");
    expect(onChange).not.toHaveBeenCalled();
  });

  // Text made of words, blanks, newlines, stray braces and placeholders; the caret anywhere.
  const piece = fc.oneof(
    fc.constantFrom("a", "Trust ", " ", "\n", "{", "}", "{{", "}}", "{{ X }}"),
    fc.constantFrom("TRUST_NAME", "A", "b_2").map((n) => `{{${n}}}`),
  );

  prop.prop([fc.array(piece, { maxLength: 12 }), fc.nat(), fc.boolean()])(
    "a deletion takes one character or one whole placeholder, never part of one",
    (pieces, at, backwards) => {
      const value = pieces.join("");
      const { editor, onChange } = field(value);
      // A caret the user can place: never between a placeholder's braces.
      let caret = at % (value.length + 1);
      for (const m of value.matchAll(/\{\{\w+\}\}/g)) {
        const start = m.index ?? 0;
        if (caret > start && caret < start + m[0].length) caret = start + m[0].length;
      }
      editor.dispatch({ selection: EditorSelection.cursor(caret) });
      const cursor = editor.state.selection.main.head;
      (backwards ? deleteCharBackward : deleteCharForward)(editor);
      const after = textOf(editor);
      if (after !== value) expect(onChange).toHaveBeenLastCalledWith(after);
      // What went is one stretch of the text at the caret.
      const removed = value.length - after.length;
      const from = backwards ? cursor - removed : cursor;
      expect(value.slice(0, from) + value.slice(from + removed)).toBe(after);
      const gone = value.slice(from, from + removed);
      if (removed > 1) expect(gone).toMatch(/^\{\{\w+\}\}$/);
      if (removed === 1) {
        for (const m of value.matchAll(/\{\{\w+\}\}/g)) {
          const start = m.index ?? 0;
          expect(from < start || from >= start + m[0].length, `inside ${m[0]} at ${start}`).toBe(true);
        }
      }
      cleanup();
    },
  );
});
