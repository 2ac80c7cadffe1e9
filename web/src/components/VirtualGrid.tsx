// A list of cards in a grid of columns that follow the window's width, of which only the rows
// near the window's view are in the page: thousands of cards cost what a screenful costs. The
// window itself scrolls, as it does for every screen. Each card is a list item that carries its
// place and the list's size, so a screen reader still announces "3 of 5,000"; the row that
// holds the keyboard focus stays in the page while it is scrolled away, so focus is never lost.
import { defaultRangeExtractor, useWindowVirtualizer, type Range } from "@tanstack/react-virtual";
import {
  Fragment,
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from "react";

// The attributes the list item's own element takes.
export type ListItemProps = { role: "listitem"; "aria-setsize": number; "aria-posinset": number };

// From the widest: the columns from a window width on (Tailwind's `md:` is 768 px, `lg:` 1024 px).
export type ColumnSteps = readonly { minWidth: number; columns: number }[];

type Props<T> = {
  items: readonly T[];
  itemKey: (item: T) => string;
  renderItem: (item: T, itemProps: ListItemProps) => ReactNode;
  steps: ColumnSteps;
  // The grid of one row: its columns at each width and its gap, as the steps say.
  rowClassName: string;
  rowGap: number;
  estimateRowHeight: number;
  label: string;
  className?: string;
};

// Rows drawn beyond each edge of the view: enough for Tab and Shift+Tab to reach the next card
// before the browser scrolls it into view. A list opening draws only the rows in view and adds
// these once that first frame is on screen, so a long list appears as soon as a short one does.
const OVERSCAN_ROWS = 3;

// 0 until the first frame of the list has been painted, then OVERSCAN_ROWS. The first frame's
// callback runs before that frame is painted; the second one's, after it.
function useOverscan(): number {
  const [overscan, setOverscan] = useState(0);
  useEffect(() => {
    if (overscan === OVERSCAN_ROWS) return;
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => setOverscan(OVERSCAN_ROWS));
    });
    return () => cancelAnimationFrame(frame);
  }, [overscan]);
  return overscan;
}

// Without media queries (a page rendered outside a window) the grid has one column.
const widthQuery = (minWidth: number) =>
  typeof window.matchMedia === "function" ? window.matchMedia(`(min-width: ${minWidth}px)`) : null;

function useColumns(steps: ColumnSteps): number {
  const subscribe = useCallback(
    (changed: () => void) => {
      const queries = steps.flatMap((s) => widthQuery(s.minWidth) ?? []);
      for (const q of queries) q.addEventListener("change", changed);
      return () => {
        for (const q of queries) q.removeEventListener("change", changed);
      };
    },
    [steps],
  );
  const read = () => steps.find((s) => widthQuery(s.minWidth)?.matches)?.columns ?? 1;
  return useSyncExternalStore(subscribe, read);
}

// The list's distance from the top of the document, which the rows' positions are counted from.
function useDocumentTop(element: HTMLElement | null): number {
  const [top, setTop] = useState(0);
  useLayoutEffect(() => {
    if (!element) return;
    const measure = () => {
      const now = element.getBoundingClientRect().top + window.scrollY;
      setTop((was) => (Math.abs(was - now) < 0.5 ? was : now));
    };
    measure();
    // Whatever above the list changes its height (a banner, a wrapped tool bar) moves the list.
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(document.body);
    window.addEventListener("resize", measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [element]);
  return top;
}

export function VirtualGrid<T>(props: Props<T>) {
  const { items, itemKey, renderItem, steps, rowClassName, rowGap, estimateRowHeight, label, className } = props;
  const [element, setElement] = useState<HTMLDivElement | null>(null);
  const columns = useColumns(steps);
  const top = useDocumentTop(element);
  const focusedRow = useRef<number | null>(null);
  const rowCount = Math.ceil(items.length / columns);
  const overscan = useOverscan();

  const rangeExtractor = useCallback((range: Range) => {
    const rows = defaultRangeExtractor(range);
    const held = focusedRow.current;
    if (held === null || held >= range.count || rows.includes(held)) return rows;
    return [...rows, held].sort((a, b) => a - b);
  }, []);

  const virtualizer = useWindowVirtualizer({
    count: rowCount,
    estimateSize: () => estimateRowHeight,
    overscan,
    gap: rowGap,
    scrollMargin: top,
    rangeExtractor,
  });

  const rowOf = (target: EventTarget | null): number | null => {
    if (!(target instanceof Element)) return null;
    const row = target.closest<HTMLElement>("[data-index]");
    return row && element?.contains(row) ? Number(row.dataset.index) : null;
  };

  return (
    <div
      ref={setElement}
      role="list"
      aria-label={label}
      className={className}
      style={{ position: "relative", height: virtualizer.getTotalSize() }}
      onFocus={(e) => {
        focusedRow.current = rowOf(e.target);
      }}
      onBlur={(e) => {
        if (rowOf(e.relatedTarget) === null) focusedRow.current = null;
      }}
    >
      {virtualizer.getVirtualItems().map((row) => {
        const first = row.index * columns;
        const cells = items.slice(first, first + columns);
        return (
          <div
            key={row.key}
            data-index={row.index}
            ref={virtualizer.measureElement}
            className={rowClassName}
            style={{
              position: "absolute",
              top: 0,
              left: 0,
              width: "100%",
              transform: `translateY(${row.start - virtualizer.options.scrollMargin}px)`,
            }}
          >
            {cells.map((item, i) => (
              <Fragment key={itemKey(item)}>
                {renderItem(item, { role: "listitem", "aria-setsize": items.length, "aria-posinset": first + i + 1 })}
              </Fragment>
            ))}
          </div>
        );
      })}
    </div>
  );
}
