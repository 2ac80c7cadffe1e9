// A date field that shows what it holds: empty is empty, with the user's way of writing a day as
// its placeholder ("MM/DD/YYYY"); a day typed in that way (or as year-month-day) is taken as typed;
// the calendar beside it opens on its button and closes on a choice, Escape or a click elsewhere.
// The web view's own date field is not used: empty, it showed today's date in grey, so it looked
// filled, and its calendar took the digits typed into the field.
//
// The value is the day as year-month-day text when the field holds a whole day, "" when it is
// empty, and otherwise the text as typed: an owner tells an unfinished date by `isUnfinishedDay`
// and keeps it from being saved.
import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from "react";
import {
  dayFormatOf,
  dayPlaceholder,
  firstWeekdayOf,
  isoDay,
  isoParts,
  readDay,
  showDay,
  weekdayNames,
} from "../lib/dayText";

export function isUnfinishedDay(value: string): boolean {
  return value.trim() !== "" && isoParts(value) === null;
}

type Props = {
  id?: string;
  name?: string;
  value: string;
  onValue: (value: string) => void;
  className: string;
  ariaLabel?: string;
  ariaLabelledBy?: string;
  ariaDescribedBy?: string;
  disabled?: boolean;
};

const todayIso = () => {
  const now = new Date();
  return isoDay(now.getFullYear(), now.getMonth() + 1, now.getDate()) ?? "2000-01-01";
};

// The day `days` after a stored day (negative: before).
function shifted(iso: string, days: number): string {
  const p = isoParts(iso)!;
  const d = new Date(Date.UTC(p.year, p.month - 1, p.day + days));
  return isoDay(d.getUTCFullYear(), d.getUTCMonth() + 1, d.getUTCDate()) ?? iso;
}

// The same day a month later or earlier, or the month's last day when it has no such day.
function monthShifted(iso: string, months: number): string {
  const p = isoParts(iso)!;
  const first = new Date(Date.UTC(p.year, p.month - 1 + months, 1));
  const [y, m] = [first.getUTCFullYear(), first.getUTCMonth() + 1];
  const last = new Date(Date.UTC(y, m, 0)).getUTCDate();
  return isoDay(y, m, Math.min(p.day, last)) ?? iso;
}

const dayName = (iso: string) => {
  const p = isoParts(iso)!;
  return new Intl.DateTimeFormat(undefined, { dateStyle: "full", timeZone: "UTC" }).format(
    new Date(Date.UTC(p.year, p.month - 1, p.day)),
  );
};

function Calendar({
  selected,
  onChoose,
  onClose,
  labelId,
}: {
  selected: string | null;
  onChoose: (iso: string) => void;
  onClose: () => void;
  labelId: string;
}) {
  const [active, setActive] = useState(() => selected ?? todayIso());
  const grid = useRef<HTMLDivElement>(null);
  const p = isoParts(active)!;
  const monthName = new Intl.DateTimeFormat(undefined, { month: "long", year: "numeric", timeZone: "UTC" }).format(
    new Date(Date.UTC(p.year, p.month - 1, 1)),
  );
  const weekStart = useMemo(() => firstWeekdayOf(), []);
  const weekdays = useMemo(() => weekdayNames(weekStart), [weekStart]);
  // The empty cells before the month's first day, in a week that starts on the user's first day.
  const leading = (new Date(Date.UTC(p.year, p.month - 1, 1)).getUTCDay() - weekStart + 7) % 7;
  const days = new Date(Date.UTC(p.year, p.month, 0)).getUTCDate();
  const today = todayIso();

  useEffect(() => {
    grid.current?.querySelector<HTMLElement>(`[data-day='${active}']`)?.focus();
  }, [active]);

  // Escape closes the calendar from any of its controls, and only the calendar.
  useEffect(() => {
    const onEscape = (event: globalThis.KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopPropagation();
      onClose();
    };
    document.addEventListener("keydown", onEscape, true);
    return () => document.removeEventListener("keydown", onEscape, true);
  }, [onClose]);

  const onKeyDown = (event: KeyboardEvent) => {
    const moves: Record<string, () => string> = {
      ArrowLeft: () => shifted(active, -1),
      ArrowRight: () => shifted(active, 1),
      ArrowUp: () => shifted(active, -7),
      ArrowDown: () => shifted(active, 7),
      PageUp: () => monthShifted(active, -1),
      PageDown: () => monthShifted(active, 1),
    };
    if (moves[event.key]) {
      event.preventDefault();
      setActive(moves[event.key]());
    }
  };

  const navButton = "rounded px-2 py-1 text-gray-700 hover:bg-gray-100 dark:text-gray-200 dark:hover:bg-gray-700";
  return (
    <div
      role="dialog"
      aria-labelledby={labelId}
      className="date-calendar absolute left-0 top-full z-40 mt-1 w-64 rounded-lg border border-gray-200 bg-white p-2 text-sm shadow-lg dark:border-gray-600 dark:bg-gray-800"
    >
      <div className="mb-1 flex items-center justify-between">
        <button
          type="button"
          className={navButton}
          aria-label="Previous month"
          onClick={() => setActive(monthShifted(active, -1))}
        >
          ‹
        </button>
        <span id={labelId} className="font-medium text-gray-900 dark:text-white">
          {monthName}
        </span>
        <button
          type="button"
          className={navButton}
          aria-label="Next month"
          onClick={() => setActive(monthShifted(active, 1))}
        >
          ›
        </button>
      </div>
      <div ref={grid} className="grid grid-cols-7 gap-0.5 text-center">
        {weekdays.map((w) => (
          <span key={w} aria-hidden="true" className="py-1 text-xs text-gray-600 dark:text-gray-300">
            {w}
          </span>
        ))}
        {Array.from({ length: leading }, (_, i) => (
          <span key={`gap-${i}`} />
        ))}
        {Array.from({ length: days }, (_, i) => {
          const iso = isoDay(p.year, p.month, i + 1)!;
          const chosen = iso === selected;
          return (
            <button
              key={iso}
              type="button"
              data-day={iso}
              tabIndex={iso === active ? 0 : -1}
              aria-pressed={chosen}
              aria-label={dayName(iso)}
              onClick={() => onChoose(iso)}
              onKeyDown={onKeyDown}
              className={`rounded py-1 ${
                chosen
                  ? "bg-blue-600 text-white"
                  : `text-gray-800 hover:bg-gray-100 dark:text-gray-100 dark:hover:bg-gray-700 ${
                      iso === today ? "font-bold underline" : ""
                    }`
              }`}
            >
              {i + 1}
            </button>
          );
        })}
      </div>
    </div>
  );
}

export function DateField({
  id,
  name,
  value,
  onValue,
  className,
  ariaLabel,
  ariaLabelledBy,
  ariaDescribedBy,
  disabled,
}: Props) {
  const format = useMemo(() => dayFormatOf(), []);
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const labelId = useId();
  // While the field is typed into it shows the text as typed; otherwise the value in the user's way.
  const [typing, setTyping] = useState<string | null>(null);
  // A value the owner sets itself (a form emptied, a record loaded) replaces what was being typed.
  const sent = useRef(value);
  useEffect(() => {
    if (value !== sent.current) setTyping(null);
    sent.current = value;
  }, [value]);
  const shown = typing ?? showDay(value, format);

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: PointerEvent) => {
      if (!box.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("pointerdown", onPointer);
    return () => document.removeEventListener("pointerdown", onPointer);
  }, [open]);

  const type = (text: string) => {
    setTyping(text);
    const read = readDay(text, format);
    sent.current = read.kind === "empty" ? "" : read.kind === "day" ? read.iso : text;
    onValue(sent.current);
  };
  const choose = (iso: string) => {
    setTyping(null);
    sent.current = iso;
    onValue(iso);
    setOpen(false);
    input.current?.focus();
  };

  return (
    <div ref={box} className="date-field relative flex items-stretch gap-1">
      <input
        ref={input}
        id={id}
        name={name}
        type="text"
        inputMode="numeric"
        autoComplete="off"
        placeholder={dayPlaceholder(format)}
        aria-label={ariaLabel}
        aria-labelledby={ariaLabelledBy}
        aria-describedby={ariaDescribedBy}
        aria-invalid={isUnfinishedDay(value) || undefined}
        data-value={value}
        value={shown}
        disabled={disabled}
        onChange={(e) => type(e.target.value)}
        onBlur={() => setTyping(null)}
        className={`${className} min-w-0 flex-1`}
      />
      <button
        type="button"
        aria-label="Choose a date"
        aria-expanded={open}
        disabled={disabled}
        onClick={() => setOpen((o) => !o)}
        className="date-button shrink-0 rounded-lg border border-gray-300 px-2 text-gray-700 hover:bg-gray-100 disabled:opacity-50 dark:border-gray-600 dark:text-gray-200 dark:hover:bg-gray-700"
      >
        <svg
          className="h-5 w-5"
          fill="none"
          viewBox="0 0 24 24"
          stroke="currentColor"
          strokeWidth={2}
          aria-hidden="true"
        >
          <path
            strokeLinecap="round"
            strokeLinejoin="round"
            d="M8 7V3m8 4V3m-9 8h10M5 21h14a2 2 0 002-2V7a2 2 0 00-2-2H5a2 2 0 00-2 2v12a2 2 0 002 2z"
          />
        </svg>
      </button>
      {open && (
        <Calendar
          selected={isoParts(value) ? value : null}
          onChoose={choose}
          onClose={() => {
            setOpen(false);
            input.current?.focus();
          }}
          labelId={labelId}
        />
      )}
    </div>
  );
}
