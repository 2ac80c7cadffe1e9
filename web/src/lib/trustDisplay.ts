// How a trust's fields read on the screens that list or show trusts.
// A back-end timestamp as the local calendar date in the locale's short form.
export function localDateText(timestamp: string | null | undefined): string {
  if (!timestamp) return "";
  const at = new Date(timestamp);
  return Number.isNaN(at.getTime()) ? timestamp : at.toLocaleDateString();
}

// A back-end timestamp as the local date and time in the locale's form.
export function localDateTimeText(timestamp: string | null | undefined): string {
  if (!timestamp) return "";
  const at = new Date(timestamp);
  return Number.isNaN(at.getTime()) ? timestamp : at.toLocaleString();
}

// A day typed by the user (its first ten characters, YYYY-MM-DD) shown as that same day in
// every time zone: built from its parts in local time, never parsed as UTC midnight.
export function calendarDayText(stored: string | null | undefined): string {
  if (!stored) return "";
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(stored.slice(0, 10));
  if (!m) return stored;
  return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])).toLocaleDateString();
}
