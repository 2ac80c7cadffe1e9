// The page's message dialog: icon, title, message and "OK" over a dimmed backdrop. It closes on
// OK, Escape, a click on the backdrop and, for a success message only, by itself after 3 seconds.
import { useEffect, useId, useRef } from "react";
import { useLatest } from "./useLatest";
import Backdrop from "./Backdrop";

export type ModalIcon = "success" | "error" | "info";

export type ModalProps = {
  isOpen: boolean;
  onClose: () => void;
  title: string;
  message: string;
  icon: ModalIcon;
};

// What an owner keeps for its dialog; closing sets `open` false and keeps the rest.
export type ModalMessage = { open: boolean; title: string; message: string; icon: ModalIcon };

export const SUCCESS_AUTO_CLOSE_MS = 3000;

function ModalIconPicture({ icon }: { icon: ModalIcon }) {
  const circle = {
    success: "bg-green-100 text-green-600 dark:bg-green-900/40 dark:text-green-400",
    error: "bg-red-100 text-red-600 dark:bg-red-900/40 dark:text-red-400",
    info: "bg-blue-100 text-blue-600 dark:bg-blue-900/40 dark:text-blue-400",
  }[icon];
  return (
    <div className={`mx-auto mb-4 flex h-16 w-16 items-center justify-center rounded-full ${circle}`} data-icon={icon}>
      <svg
        className="h-12 w-12"
        fill="none"
        viewBox="0 0 24 24"
        stroke="currentColor"
        strokeWidth={2}
        aria-hidden="true"
      >
        {icon === "success" && <path strokeLinecap="round" strokeLinejoin="round" d="M5 13l4 4L19 7" />}
        {icon === "error" && <path strokeLinecap="round" strokeLinejoin="round" d="M6 18L18 6M6 6l12 12" />}
        {icon === "info" && <path strokeLinecap="round" strokeLinejoin="round" d="M12 11v6m0-10h.01" />}
      </svg>
    </div>
  );
}

export function Modal({ isOpen, onClose, title, message, icon }: ModalProps) {
  // The latest close action, so that an owner passing a new function on every render neither
  // re-registers the Escape listener nor restarts the success timer.
  const close = useLatest(onClose);
  const okButton = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  const messageId = useId();

  useEffect(() => {
    if (!isOpen) return;
    okButton.current?.focus();
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") close.current();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [isOpen, close]);

  useEffect(() => {
    if (!isOpen || icon !== "success") return;
    const timer = window.setTimeout(() => close.current(), SUCCESS_AUTO_CLOSE_MS);
    return () => window.clearTimeout(timer);
    // A new success message shown in the open dialog gets its own full time.
  }, [isOpen, icon, title, message, close]);

  if (!isOpen) return null;

  return (
    <Backdrop onBackdropClick={() => close.current()} testId="modal-backdrop">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={title ? titleId : messageId}
        className="w-full max-w-sm rounded-lg bg-white p-6 text-center shadow-xl dark:bg-gray-800"
      >
        <ModalIconPicture icon={icon} />
        {title && (
          <h3 id={titleId} className="mb-2 text-lg font-semibold text-gray-900 dark:text-white">
            {title}
          </h3>
        )}
        <p id={messageId} className="mb-6 whitespace-pre-wrap break-words text-gray-600 dark:text-gray-300">
          {message}
        </p>
        <button
          ref={okButton}
          type="button"
          onClick={() => close.current()}
          className="rounded-lg bg-gray-200 px-6 py-2 font-medium text-gray-800 transition-colors hover:bg-gray-300 dark:bg-gray-700 dark:text-gray-100 dark:hover:bg-gray-600"
        >
          OK
        </button>
      </div>
    </Backdrop>
  );
}
