// The title row with its "×" and the button row of the terms screens' large dialogs.
import type { ReactNode } from "react";

// `titleId` names the dialog: its box refers to the heading with `aria-labelledby`.
export function DialogHeader({ title, titleId, onClose }: { title: string; titleId: string; onClose: () => void }) {
  return (
    <div className="flex items-center justify-between border-b border-gray-200 px-5 py-3 dark:border-gray-700">
      <h3 id={titleId} className="text-lg font-semibold text-gray-900 dark:text-white">
        {title}
      </h3>
      <button
        type="button"
        onClick={onClose}
        className="text-2xl leading-none text-gray-500 hover:text-gray-700 dark:text-gray-400"
        aria-label="Close"
      >
        ×
      </button>
    </div>
  );
}

export function DialogFooter({ children }: { children: ReactNode }) {
  return <div className="flex justify-end border-t border-gray-200 px-5 py-3 dark:border-gray-700">{children}</div>;
}
