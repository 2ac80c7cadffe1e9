// Small pieces of the trust page's own state shared by its tabs.
import { errorText as rejectionText } from "../../stores/appStore";

export type PendingConfirm = { message: string; onConfirm: () => void | Promise<void> };

// A rejection's text for the page error, or the screen's own words when that text is empty.
export function errorText(error: unknown, fallback: string): string {
  const message = rejectionText(error);
  return message === "" ? fallback : message;
}
