// A list of cards in a grid of columns that follow the window's width, of which only the rows
// near the window's view are in the page: thousands of cards cost what a screenful costs. The
// window itself scrolls, as it does for every screen. Each card is a list item that carries its
// place and the list's size, so a screen reader still announces "3 of 5,000"; the row that
// holds the keyboard focus stays in the page while it is scrolled away, so focus is never lost.
// Home, End, Page Up and Page Down reach the list's first card, its end and a screen either way in
// one press (listKeys.ts says why the list answers them itself).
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
import { travelKeyOf, travelTarget, type TravelKey } from "./listKeys";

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

// Frames a jump may take to settle: each one draws the rows now in view, whose measured heights
// may lengthen the page under an End or move the rows under a Home.
const TRAVEL_FRAMES = 60;
const STILL_FRAMES = 3;

const FOCUSABLE = "a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), [tabindex='0']";

// Answers the travel keys while the list is on screen: the window jumps to the key's place and
// follows the page's height until it stays there. When the focus was on a card, Home and End take
// it to the first or the last card, so Tab and Shift+Tab go on from the place shown.
function useTravelKeys(list: HTMLElement | null) {
  useEffect(() => {
    if (!list) return;
    let frame = 0;
    const travel = (key: TravelKey, focusFollows: boolean) => {
      cancelAnimationFrame(frame);
      const place = () => travelTarget(key, window.scrollY, window.innerHeight, document.documentElement.scrollHeight);
      const start = place();
      let left = TRAVEL_FRAMES;
      let heightBefore = -1;
      let still = 0;
      const step = () => {
        const target = key === "Home" || key === "End" ? place() : start;
        if (Math.abs(window.scrollY - target) >= 1) window.scrollTo({ top: target, behavior: "instant" });
        const rows = list.querySelectorAll<HTMLElement>("[data-index]");
        const row = key === "Home" ? rows[0] : rows[rows.length - 1];
        // Settled once the end row is drawn there and the page's height has stayed as it is for a
        // few frames: the rows a scroll brings are drawn and measured a frame or two after it.
        const height = document.documentElement.scrollHeight;
        const there =
          Math.abs(window.scrollY - target) < 1 &&
          (key === "PageUp" || key === "PageDown" || row?.dataset.index === String(key === "Home" ? 0 : lastRow(list)));
        still = there && height === heightBefore ? still + 1 : 0;
        heightBefore = height;
        if (still < STILL_FRAMES && --left > 0) {
          frame = requestAnimationFrame(step);
          return;
        }
        if (!focusFollows || !row || (key !== "Home" && key !== "End")) return;
        const cards = row.querySelectorAll("[role='listitem']");
        const card = key === "Home" ? cards[0] : cards[cards.length - 1];
        card?.querySelector<HTMLElement>(FOCUSABLE)?.focus({ preventScroll: true });
      };
      step();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      const key = travelKeyOf(event, event.target);
      if (key === null) return;
      event.preventDefault();
      travel(key, list.contains(document.activeElement));
    };
    document.addEventListener("keydown", onKeyDown);
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener("keydown", onKeyDown);
    };
  }, [list]);
}

// The index of the list's last row, which it keeps on its element.
const lastRow = (list: HTMLElement) => Number(list.dataset.rows) - 1;

export function VirtualGrid<T>(props: Props<T>) {
  const { items, itemKey, renderItem, steps, rowClassName, rowGap, estimateRowHeight, label, className } = props;
  const [element, setElement] = useState<HTMLDivElement | null>(null);
  const columns = useColumns(steps);
  const top = useDocumentTop(element);
  const focusedRow = useRef<number | null>(null);
  const rowCount = Math.ceil(items.length / columns);
  const overscan = useOverscan();
  useTravelKeys(element);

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
      data-rows={rowCount}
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
