// A yes/no question over a dimmed overlay with "Cancel" and a red confirm button. It never closes
// itself (no Escape, no overlay click): the owner hides it from its callbacks.
import { useId } from "react";
import { buttonClass } from "./Button";
import Backdrop from "./Backdrop";

export type ConfirmDialogProps = {
  isOpen?: boolean;
  title?: string;
  message: string;
  confirmText?: string;
  onConfirm: () => void;
  onCancel: () => void;
};

export function ConfirmDialog({
  isOpen = true,
  title,
  message,
  confirmText = "Confirm",
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  const titleId = useId();
  const messageId = useId();
  if (!isOpen) return null;
  return (
    <Backdrop>
      <div
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={title ? titleId : messageId}
        aria-describedby={title ? messageId : undefined}
        className="w-full max-w-md rounded-lg bg-white p-6 shadow-xl dark:bg-gray-800"
      >
        {title && (
          <h3 id={titleId} className="mb-2 text-lg font-semibold text-gray-900 dark:text-white">
            {title}
          </h3>
        )}
        <p id={messageId} className="mb-6 whitespace-pre-wrap break-words text-lg text-gray-700 dark:text-gray-200">
          {message}
        </p>
        <div className="flex justify-end gap-3">
          <button
            type="button"
            onClick={onCancel}
            className="rounded-lg px-4 py-2 text-gray-700 transition-colors hover:bg-gray-100 dark:text-gray-300 dark:hover:bg-gray-700"
          >
            Cancel
          </button>
          <button
            type="button"
            onClick={onConfirm}
            className={buttonClass("danger", "md", "font-medium transition-colors")}
          >
            {confirmText}
          </button>
        </div>
      </div>
    </Backdrop>
  );
}
