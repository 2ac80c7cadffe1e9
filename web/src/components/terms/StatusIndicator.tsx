// The small store indicator of the terms screens: amber with a spinner while busy, green with a
// check mark when done, nothing when idle.
import { CheckIcon } from "../layout/icons";

export type SaveStatus = "idle" | "saving" | "saved";

export function StatusIndicator({
  status,
  busyText,
  doneText,
}: {
  status: SaveStatus;
  busyText: string;
  doneText: string;
}) {
  if (status === "saving") {
    return (
      <span className="save-status flex items-center gap-1 text-sm text-amber-600 dark:text-amber-400">
        <span
          className="inline-block h-3 w-3 animate-spin rounded-full border-2 border-current border-t-transparent"
          aria-hidden="true"
        />
        {busyText}
      </span>
    );
  }
  if (status === "saved") {
    return (
      <span className="save-status flex items-center gap-1 text-sm text-green-700 dark:text-green-400">
        <CheckIcon className="h-4 w-4" />
        {doneText}
      </span>
    );
  }
  return null;
}
