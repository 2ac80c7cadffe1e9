// The keys that travel a long page (Home, End, Page Up, Page Down) as the list of virtual rows
// answers them. The browser's own answer is an animated scroll towards a place worked out when
// the key went down; the rows measured on the way change the page's height and the list moves
// the scroll to keep what is in view in place, which stops the animation short (End pressed six
// times to reach the end). The list answers these keys itself with a jump that nothing interrupts.

export type TravelKey = "Home" | "End" | "PageUp" | "PageDown";

const TRAVEL_KEYS: ReadonlySet<string> = new Set(["Home", "End", "PageUp", "PageDown"]);

// What the browser scrolls by for a page: seven eighths of the view, or the view less 40 pixels
// when that is more, so a line or two of the last view stays in sight.
export function pageStep(viewHeight: number): number {
  return Math.max(1, Math.max(viewHeight * 0.875, viewHeight - 40));
}

// Where the window is scrolled to for the key, within the page's scroll range.
export function travelTarget(key: TravelKey, scrollTop: number, viewHeight: number, pageHeight: number): number {
  const bottom = Math.max(0, pageHeight - viewHeight);
  const wanted = {
    Home: 0,
    End: bottom,
    PageUp: scrollTop - pageStep(viewHeight),
    PageDown: scrollTop + pageStep(viewHeight),
  }[key];
  return Math.min(bottom, Math.max(0, wanted));
}

type KeyFacts = {
  key: string;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  defaultPrevented: boolean;
};

// Whether the element takes these keys itself: a text field moves its caret, a drop-down its
// choice, a dialog keeps the keys to itself.
function keepsKeys(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest("[aria-modal='true'], [role='dialog'], [role='alertdialog']")) return true;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  if (target instanceof HTMLInputElement)
    return !["button", "checkbox", "radio", "submit", "reset"].includes(target.type);
  return false;
}

// The key the list answers, or null when the event is someone else's.
export function travelKeyOf(event: KeyFacts, target: EventTarget | null): TravelKey | null {
  if (!TRAVEL_KEYS.has(event.key) || event.defaultPrevented) return null;
  if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return null;
  return keepsKeys(target) ? null : (event.key as TravelKey);
}
