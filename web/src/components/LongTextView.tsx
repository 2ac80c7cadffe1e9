// A long text shown as it is, to be read and scrolled but not edited: a box of wrapped lines of
// which only those near the box's view are in the page, so a megabyte of terms costs a screenful
// when it is opened. Every line is drawn as text, never read as markup, and carries its own line
// break, so the box's text is the text itself wherever all of it is drawn.
import { useVirtualizer } from "@tanstack/react-virtual";
import { useMemo, useRef } from "react";

type Props = {
  text: string;
  // The scrolling box's classes: its size and the look of its text.
  className: string;
  label: string;
};

// One row of small text (Tailwind's `text-sm` line height); a wrapped line is measured as drawn.
const LINE_HEIGHT = 20;
// Lines drawn beyond each edge of the view, so a scroll by the keyboard meets drawn text.
const OVERSCAN_LINES = 20;

export function LongTextView({ text, className, label }: Props) {
  const box = useRef<HTMLDivElement>(null);
  const lines = useMemo(() => {
    const split = text.split("\n");
    // Each line but the last ends in its break, drawn (by the pre-wrapping box) as no extra row.
    return split.map((line, i) => (i < split.length - 1 ? `${line}\n` : line));
  }, [text]);
  // Nothing the virtualizer returns is handed to a memoized child: each render reads it afresh.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: lines.length,
    getScrollElement: () => box.current,
    estimateSize: () => LINE_HEIGHT,
    overscan: OVERSCAN_LINES,
  });

  return (
    // Focusable, so the text can be scrolled from the keyboard.
    <div ref={box} className={className} tabIndex={0} role="region" aria-label={label}>
      <div style={{ position: "relative", height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((row) => (
          <div
            key={row.key}
            data-index={row.index}
            ref={virtualizer.measureElement}
            style={{ position: "absolute", top: 0, left: 0, width: "100%", transform: `translateY(${row.start}px)` }}
          >
            {lines[row.index]}
          </div>
        ))}
      </div>
    </div>
  );
}
