// A plain-text editing field that shows each placeholder as a badge: a non-editable unit the user
// can keep or delete whole but not alter letter by letter. Its value in and out is plain text,
// each badge written out as its placeholder.
//
// The field is a text editor built for long documents: it keeps the text in a tree of lines,
// draws only the lines in view and finds placeholders only there, and reports an edit by applying
// it to the text it reported last rather than joining every line again, so a keystroke costs the
// same in a megabyte of terms as in one line. Badges are drawn as elements created one by one with
// their text set as text, never from markup, so stored wording can never run as code; a paste or
// a drop brings in plain text only.
import { useLayoutEffect, useRef } from "react";
import { Annotation, Compartment, EditorState, Prec, type ChangeSet, type Extension } from "@codemirror/state";
import {
  Decoration,
  EditorView,
  MatchDecorator,
  ViewPlugin,
  WidgetType,
  keymap,
  type DecorationSet,
  type ViewUpdate,
} from "@codemirror/view";
import { defaultKeymap, history, historyKeymap, insertNewline } from "@codemirror/commands";
import { useLatest } from "./useLatest";
import { placeholderPattern } from "../lib/terms";

export type VariableEditorProps = {
  value: string;
  onChange: (text: string) => void;
  className?: string;
  // The field's accessible name: the owner's heading or label for it.
  ariaLabel?: string;
  // The `data-testid` of the editable surface itself (the element that takes the keys).
  testId?: string;
};

const BADGE_CLASS = "variable-badge";

// True when the node, or one of its ancestors below the body, is a badge.
export function isInVariableBadge(node: Node | null): boolean {
  for (let n = node; n && n !== document.body; n = n.parentNode) {
    if (n instanceof HTMLElement && n.classList.contains(BADGE_CLASS)) return true;
  }
  return false;
}

class BadgeWidget extends WidgetType {
  constructor(
    readonly name: string,
    readonly text: string,
  ) {
    super();
  }

  eq(other: BadgeWidget) {
    return other.text === this.text;
  }

  toDOM() {
    const badge = document.createElement("span");
    badge.className = BADGE_CLASS;
    badge.dataset.var = this.name;
    badge.textContent = this.text;
    return badge;
  }
}

const badgeMatcher = new MatchDecorator({
  regexp: placeholderPattern(),
  decoration: (match) => Decoration.replace({ widget: new BadgeWidget(match[1], match[0]) }),
});

// The badges of the lines in view, kept up to date where the text or the view changed.
const badges = ViewPlugin.fromClass(
  class {
    placeholders: DecorationSet;
    constructor(view: EditorView) {
      this.placeholders = badgeMatcher.createDeco(view);
    }
    update(update: ViewUpdate) {
      this.placeholders = badgeMatcher.updateDeco(update, this.placeholders);
    }
  },
  {
    decorations: (plugin) => plugin.placeholders,
    // The caret steps over a badge, and a deletion next to it takes the whole badge.
    provide: (plugin) => EditorView.atomicRanges.of((view) => view.plugin(plugin)?.placeholders ?? Decoration.none),
  },
);

// A caret put inside a badge's own text (by a script or an assistive tool) deletes nothing.
function caretInBadge(view: EditorView): boolean {
  const selection = view.root instanceof Document ? view.root.getSelection() : document.getSelection();
  return isInVariableBadge(selection?.focusNode ?? null);
}

// `text` with `changes` applied: the stretches between the changes are slices of `text`, so only
// what was typed or pasted is read out of the editor's own lines.
export function applyChanges(text: string, changes: ChangeSet): string {
  const parts: string[] = [];
  let kept = 0;
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    parts.push(text.slice(kept, fromA), inserted.toString());
    kept = toA;
  });
  parts.push(text.slice(kept));
  return parts.join("");
}

// Marks a change that came from the owner's value, which is not reported back.
const fromOwner = Annotation.define<boolean>();

const surfaceAttributes = (ariaLabel: string | undefined, testId: string | undefined) =>
  EditorView.contentAttributes.of({
    ...(ariaLabel === undefined ? {} : { "aria-label": ariaLabel }),
    ...(testId === undefined ? {} : { "data-testid": testId }),
    spellcheck: "false",
  });

export function VariableEditor({ value, onChange, className = "", ariaLabel, testId }: VariableEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  // The text the field is known to hold: what it last reported or was last given.
  const shown = useRef(value);
  // Set while the field reports an edit of its own, so the owner's echo does not rebuild it.
  const reporting = useRef(false);
  const change = useLatest(onChange);
  const attributes = useRef(new Compartment());
  const initial = useRef({ ariaLabel, testId });

  useLayoutEffect(() => {
    const parent = host.current;
    if (!parent) return;
    const report = EditorView.updateListener.of((update) => {
      if (!update.docChanged) return;
      const owners = update.transactions.filter((t) => t.annotation(fromOwner)).length;
      // The owner's value is what the field holds already (set before it was dispatched).
      if (owners === update.transactions.length) return;
      // `shown` holds the text before this update unless an owner's change came along with it.
      const text = owners === 0 ? applyChanges(shown.current, update.changes) : update.state.doc.toString();
      shown.current = text;
      reporting.current = true;
      window.setTimeout(() => {
        reporting.current = false;
      }, 0);
      change.current(text);
    });
    const extensions: Extension[] = [
      // Only a newline breaks a line, so a carriage return in stored text reads back as it was.
      EditorState.lineSeparator.of("\n"),
      history(),
      Prec.highest(
        keymap.of([
          { key: "Backspace", run: caretInBadge },
          { key: "Delete", run: caretInBadge },
          // A plain newline: no indentation is carried over into legal text.
          { key: "Enter", run: insertNewline },
        ]),
      ),
      keymap.of([...defaultKeymap, ...historyKeymap]),
      EditorView.lineWrapping,
      badges,
      attributes.current.of(surfaceAttributes(initial.current.ariaLabel, initial.current.testId)),
      report,
    ];
    const editor = new EditorView({
      parent,
      state: EditorState.create({ doc: shown.current, extensions }),
    });
    view.current = editor;
    return () => {
      editor.destroy();
      view.current = null;
    };
  }, [change]);

  useLayoutEffect(() => {
    view.current?.dispatch({ effects: attributes.current.reconfigure(surfaceAttributes(ariaLabel, testId)) });
  }, [ariaLabel, testId]);

  useLayoutEffect(() => {
    const editor = view.current;
    if (!editor || value === shown.current || reporting.current) return;
    shown.current = value;
    const doc = editor.state.doc;
    if (doc.length === value.length && doc.toString() === value) return;
    editor.dispatch({ changes: { from: 0, to: doc.length, insert: value }, annotations: fromOwner.of(true) });
  }, [value]);

  return <div ref={host} className={`variable-editor ${className}`} />;
}
