// Small pieces of the trust page's own state shared by its tabs.
import { errorText as rejectionText } from "../../stores/appStore";
import type { ConfirmState } from "../../components/useConfirm";

// The question a tab asks before a deletion; the tab closes it once the deletion has run.
export type PendingConfirm = ConfirmState;

// A rejection's text for the page error, or the screen's own words when that text is empty.
export function errorText(error: unknown, fallback: string): string {
  const message = rejectionText(error);
  return message === "" ? fallback : message;
}
