// The warning the back end sends with a change it stored but the disk did not confirm (a flush
// of its folder failed): shown over every screen until the user closes it, so a failing disk is
// not missed while the change itself stands. The text is shown as text.
import { useEffect, useState } from "react";
import { STORAGE_WARNING_EVENT } from "../bridge";

export default function StorageWarning() {
  const [text, setText] = useState<string | null>(null);
  useEffect(() => {
    const show = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      if (typeof detail === "string" && detail !== "") setText(detail);
    };
    window.addEventListener(STORAGE_WARNING_EVENT, show);
    return () => window.removeEventListener(STORAGE_WARNING_EVENT, show);
  }, []);
  if (text === null) return null;
  return (
    <div
      role="alert"
      data-testid="storage-warning"
      className="fixed top-4 left-1/2 z-50 -translate-x-1/2 flex max-w-xl items-start gap-3 rounded-lg border border-yellow-300 bg-yellow-50 px-4 py-3 text-yellow-900 shadow-lg dark:border-yellow-700 dark:bg-yellow-900 dark:text-yellow-100"
    >
      <p className="flex-1 text-sm">{text}</p>
      <button
        type="button"
        onClick={() => setText(null)}
        data-testid="storage-warning-close"
        className="text-sm font-medium underline"
      >
        Close
      </button>
    </div>
  );
}
