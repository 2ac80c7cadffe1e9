import { useEffect, useRef, type MouseEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";

const FOCUSABLE =
  "button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex='-1'])";

// The dimmed layer under a dialog, covering the whole window. It is drawn into the current
// view's root element rather than where its owner sits, so no container's layout can shift it:
// the margin `space-y-*` gives every later child would otherwise move the fixed layer down from
// the window's top edge. The view's root also carries the dark-mode class. A click on the layer
// itself (not on the dialog) calls `onBackdropClick`. A dialog taller than the window is held
// inside it and scrolls within itself (index.css).
// The keyboard focus moves into the dialog when it opens (unless the dialog has placed it
// itself) and goes back to where it was when the dialog goes away.
export default function Backdrop({
  children,
  onBackdropClick,
  testId,
}: {
  children: ReactNode;
  onBackdropClick?: () => void;
  testId?: string;
}) {
  const layer = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const root = layer.current;
    if (root && !root.contains(document.activeElement)) root.querySelector<HTMLElement>(FOCUSABLE)?.focus();
    return () => {
      if (before && before !== document.body && before.isConnected) before.focus();
    };
  }, []);
  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onBackdropClick?.();
  };
  return createPortal(
    // A click beside the dialog is a mouse shortcut for one of the dialog's own buttons, which
    // the keyboard reaches; the layer itself is no control.
    <div
      ref={layer}
      role="presentation"
      className="dialog-layer fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4"
      onClick={onClick}
      data-testid={testId}
    >
      {children}
    </div>,
    document.querySelector("[data-view]") ?? document.body,
  );
}
