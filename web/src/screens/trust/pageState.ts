// Small pieces of the trust page's own state shared by its tabs.

export type PendingConfirm = { message: string; onConfirm: () => void | Promise<void> };

// A rejection's text for the page error; commands reject with a plain text.
export function errorText(error: unknown, fallback: string): string {
  const message = typeof error === "string" ? error : error instanceof Error ? error.message : "";
  return message === "" ? fallback : message;
}
