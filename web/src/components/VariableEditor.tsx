// A plain-text editing field that shows each placeholder as a badge: a non-editable unit the user
// can keep or delete whole but not alter letter by letter. Its value in and out is plain text,
// each badge written out as its placeholder. The field's content is built here from text nodes
// and elements created one by one, never from markup, so stored wording can never run as code.
import { useLayoutEffect, useRef, type ClipboardEvent, type KeyboardEvent } from "react";
import { useLatest } from "./useLatest";
import { splitPlaceholders } from "../lib/terms";

export type VariableEditorProps = {
  value: string;
  onChange: (text: string) => void;
  className?: string;
  // The field's accessible name: the owner's heading or label for it.
  ariaLabel?: string;
};

const BADGE_CLASS = "variable-badge";

function isBadge(node: Node | null): node is HTMLElement {
  return node instanceof HTMLElement && (node.classList.contains(BADGE_CLASS) || node.hasAttribute("data-var"));
}

// True when the node, or one of its ancestors below the body, is a badge.
export function isInVariableBadge(node: Node | null): boolean {
  for (let n = node; n && n !== document.body; n = n.parentNode) {
    if (isBadge(n)) return true;
  }
  return false;
}

function badgeElement(name: string, text: string): HTMLSpanElement {
  const badge = document.createElement("span");
  badge.className = BADGE_CLASS;
  badge.contentEditable = "false";
  badge.dataset.var = name;
  badge.textContent = text;
  return badge;
}

function fill(field: HTMLElement, text: string) {
  const nodes = splitPlaceholders(text).map((p) =>
    p.kind === "text" ? document.createTextNode(p.text) : badgeElement(p.name, p.text),
  );
  field.replaceChildren(...nodes);
}

// The content in document order: text as it stands, a badge as its placeholder, a line break as
// a newline; a block the browser made for a new line starts one.
export function readEditorText(field: Node): string {
  let out = "";
  const walk = (parent: Node) => {
    parent.childNodes.forEach((node) => {
      if (node.nodeType === Node.TEXT_NODE) {
        out += (node as Text).data;
      } else if (isBadge(node)) {
        out += node.textContent ?? "";
      } else if (node.nodeName === "BR") {
        out += "\n";
      } else if (node instanceof HTMLElement) {
        if ((node.nodeName === "DIV" || node.nodeName === "P") && out !== "" && !out.endsWith("\n")) out += "\n";
        walk(node);
      }
    });
  };
  walk(field);
  return out;
}

// The badge right beside a collapsed caret, on the side the key deletes towards.
function badgeBesideCaret(field: HTMLElement, backwards: boolean): HTMLElement | null {
  const selection = window.getSelection();
  if (!selection || !selection.isCollapsed || !selection.focusNode || !field.contains(selection.focusNode)) return null;
  const { focusNode, focusOffset } = selection;
  let neighbour: Node | null;
  if (focusNode.nodeType === Node.TEXT_NODE) {
    const length = (focusNode as Text).length;
    if (backwards ? focusOffset > 0 : focusOffset < length) return null;
    neighbour = backwards ? focusNode.previousSibling : focusNode.nextSibling;
  } else {
    neighbour = focusNode.childNodes[backwards ? focusOffset - 1 : focusOffset] ?? null;
  }
  return isBadge(neighbour) ? neighbour : null;
}

export function VariableEditor({ value, onChange, className = "", ariaLabel }: VariableEditorProps) {
  const field = useRef<HTMLDivElement>(null);
  // Set while the field reports an edit of its own, so the owner's echo does not rebuild it.
  const reporting = useRef(false);
  const change = useLatest(onChange);

  useLayoutEffect(() => {
    const el = field.current;
    if (!el || reporting.current) return;
    if (readEditorText(el) === value && (value === "" || el.childNodes.length > 0)) return;
    fill(el, value);
  }, [value]);

  const report = () => {
    const el = field.current;
    if (!el) return;
    reporting.current = true;
    change.current(readEditorText(el));
    window.setTimeout(() => {
      reporting.current = false;
    }, 0);
  };

  const onPaste = (event: ClipboardEvent<HTMLDivElement>) => {
    event.preventDefault();
    const text = event.clipboardData.getData("text/plain");
    if (text !== "") document.execCommand("insertText", false, text);
    // Pasted placeholders become badges once the field is rebuilt from its own text.
    window.setTimeout(() => {
      const el = field.current;
      if (!el) return;
      const own = readEditorText(el);
      fill(el, own);
      placeCaretAtEnd(el);
    }, 0);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const el = field.current;
    if (!el) return;
    if (event.key === "Enter") {
      // A newline character rather than the browser's own blocks, so the text reads back as typed.
      event.preventDefault();
      document.execCommand("insertText", false, "\n");
      return;
    }
    if (event.key !== "Backspace" && event.key !== "Delete") return;
    if (isInVariableBadge(window.getSelection()?.focusNode ?? null)) {
      event.preventDefault();
      return;
    }
    const badge = badgeBesideCaret(el, event.key === "Backspace");
    if (badge) {
      // The badge goes as a whole; the browser left alone might take only part of its text.
      event.preventDefault();
      const after = badge.nextSibling;
      badge.remove();
      const selection = window.getSelection();
      if (selection) {
        const range = document.createRange();
        if (after) {
          range.setStartBefore(after);
          range.collapse(true);
        } else {
          range.selectNodeContents(el);
          range.collapse(false);
        }
        selection.removeAllRanges();
        selection.addRange(range);
      }
      report();
    }
  };

  return (
    <div
      ref={field}
      contentEditable
      suppressContentEditableWarning
      tabIndex={0}
      role="textbox"
      aria-multiline="true"
      aria-label={ariaLabel}
      spellCheck={false}
      className={`variable-editor ${className}`}
      onInput={report}
      onPaste={onPaste}
      onKeyDown={onKeyDown}
    />
  );
}

function placeCaretAtEnd(el: HTMLElement) {
  const selection = window.getSelection();
  if (!selection || document.activeElement !== el) return;
  const range = document.createRange();
  range.selectNodeContents(el);
  range.collapse(false);
  selection.removeAllRanges();
  selection.addRange(range);
}
