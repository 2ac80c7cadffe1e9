// A notice of how an action ended, shown where the user is looking: fixed at the bottom of the
// window whatever the screen's scroll, not at the top of a long screen. Its colour says its kind.
// A success stays for its time, counted only while the window has the focus and the pointer is
// not resting on it, so it is not gone before it was seen; a failure or a result with errors stays
// until it is closed (a backup that names documents saved without their files among them);
// progress stays until its result replaces it. A new text gets its own full
// time. The text is shown as text.
import { useEffect, useRef, useState } from "react";
import { useLatest } from "../../components/useLatest";
import { DOCUMENTS_WITHOUT_FILES, isFailureText } from "./settingsText";

export type NoticeKind = "success" | "failure" | "progress";

export function noticeKind(text: string): NoticeKind {
  if (isFailureText(text) || text.includes("Errors:") || text.includes(DOCUMENTS_WITHOUT_FILES)) return "failure";
  if (text.endsWith("...")) return "progress";
  return "success";
}

const KIND_CLASS: Record<NoticeKind, string> = {
  success: "border-green-300 bg-green-50 text-green-800 dark:border-green-700 dark:bg-green-900 dark:text-green-200",
  failure: "border-red-300 bg-red-50 text-red-800 dark:border-red-700 dark:bg-red-900 dark:text-red-200",
  progress: "border-blue-300 bg-blue-50 text-blue-800 dark:border-blue-700 dark:bg-blue-900 dark:text-blue-200",
};

// Runs `done` once `ms` have passed with the window focused and the notice not held; a new
// `text` starts the time again.
function useShownFor(active: boolean, held: boolean, ms: number, done: () => void, text: string) {
  const [focused, setFocused] = useState(() => document.hasFocus());
  const remaining = useRef(ms);
  const close = useLatest(done);
  useEffect(() => {
    const on = () => setFocused(true);
    const off = () => setFocused(false);
    window.addEventListener("focus", on);
    window.addEventListener("blur", off);
    return () => {
      window.removeEventListener("focus", on);
      window.removeEventListener("blur", off);
    };
  }, []);
  // Before the timer's effect, which the same change restarts after this.
  useEffect(() => {
    remaining.current = ms;
  }, [text, ms]);
  useEffect(() => {
    if (!active || held || !focused) return;
    const started = Date.now();
    const timer = window.setTimeout(() => close.current(), remaining.current);
    return () => {
      window.clearTimeout(timer);
      remaining.current = Math.max(0, remaining.current - (Date.now() - started));
    };
  }, [active, held, focused, text, ms, close]);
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
  useShownFor(kind === "success", held, shownMs, onClose, text);
  return (
    <div
      data-testid={`${testId}-box`}
      data-kind={kind}
      role={kind === "failure" ? "alert" : "status"}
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
