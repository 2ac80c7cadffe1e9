// A notice of how an action ended, shown where the user is looking: fixed at the bottom of the
// window whatever the screen's scroll, not at the top of a long screen. Its colour says its kind.
// A plain success stays for its time, counted from when it is shown (held only while the pointer
// rests on it); a success that reports problems beside it (documents kept without their files, the
// trusts an import could not take) is a warning and stays until it is closed, and so does a
// failure; progress stays until its result replaces it. A new text gets its own full time. The
// text is shown as text.
import { useEffect, useRef, useState } from "react";
import { useLatest } from "../../components/useLatest";
import { DOCUMENTS_WITHOUT_FILES, IMPORT_ERRORS_MARK, isFailureText } from "./settingsText";

export type NoticeKind = "success" | "warning" | "failure" | "progress";

// A failure says so at its start; the problems a success names may hold any word, "failed" too.
const FAILURE_PREFIXES = ["Export failed: ", "Import failed: "];

export function noticeKind(text: string): NoticeKind {
  if (FAILURE_PREFIXES.some((prefix) => text.startsWith(prefix))) return "failure";
  if (text.includes(IMPORT_ERRORS_MARK) || text.includes(DOCUMENTS_WITHOUT_FILES)) return "warning";
  if (isFailureText(text)) return "failure";
  if (text.endsWith("...")) return "progress";
  return "success";
}

// Only a plain success goes by itself.
export const closesByItself = (kind: NoticeKind) => kind === "success";

const KIND_CLASS: Record<NoticeKind, string> = {
  success: "border-green-300 bg-green-50 text-green-800 dark:border-green-700 dark:bg-green-900 dark:text-green-200",
  warning: "border-amber-400 bg-amber-50 text-amber-900 dark:border-amber-600 dark:bg-amber-900 dark:text-amber-100",
  failure: "border-red-300 bg-red-50 text-red-800 dark:border-red-700 dark:bg-red-900 dark:text-red-200",
  progress: "border-blue-300 bg-blue-50 text-blue-800 dark:border-blue-700 dark:bg-blue-900 dark:text-blue-200",
};

// Runs `done` once `ms` have passed with the notice not held; a new `text` starts the time again.
function useShownFor(active: boolean, held: boolean, ms: number, done: () => void, text: string) {
  const remaining = useRef(ms);
  const close = useLatest(done);
  // Before the timer's effect, which the same change restarts after this.
  useEffect(() => {
    remaining.current = ms;
  }, [text, ms]);
  useEffect(() => {
    if (!active || held) return;
    const started = Date.now();
    const timer = window.setTimeout(() => close.current(), remaining.current);
    return () => {
      window.clearTimeout(timer);
      remaining.current = Math.max(0, remaining.current - (Date.now() - started));
    };
  }, [active, held, text, ms, close]);
}

export function ResultNotice({
  text,
  onClose,
  shownMs,
  testId,
}: {
  text: string;
  onClose: () => void;
  shownMs: number;
  testId: string;
}) {
  const kind = noticeKind(text);
  const [held, setHeld] = useState(false);
  useShownFor(closesByItself(kind), held, shownMs, onClose, text);
  return (
    <div
      data-testid={`${testId}-box`}
      data-kind={kind}
      role={kind === "failure" || kind === "warning" ? "alert" : "status"}
      onMouseEnter={() => setHeld(true)}
      onMouseLeave={() => setHeld(false)}
      className={`flex items-start gap-3 rounded-lg border p-4 shadow-lg ${KIND_CLASS[kind]}`}
    >
      <p data-testid={testId} className="flex-1 whitespace-pre-wrap break-words">
        {text}
      </p>
      {kind !== "progress" && (
        <button
          type="button"
          aria-label="Close notice"
          onClick={onClose}
          className="-m-1 rounded p-1 leading-none hover:bg-black/10 dark:hover:bg-white/10"
        >
          ×
        </button>
      )}
    </div>
  );
}
