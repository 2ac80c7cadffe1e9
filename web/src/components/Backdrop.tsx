import type { MouseEvent, ReactNode } from "react";
import { createPortal } from "react-dom";

// The dimmed layer under a dialog, covering the whole window. It is drawn into the current
// view's root element rather than where its owner sits, so no container's layout can shift it:
// the margin `space-y-*` gives every later child would otherwise move the fixed layer down from
// the window's top edge. The view's root also carries the dark-mode class. A click on the layer
// itself (not on the dialog) calls `onBackdropClick`.
export default function Backdrop({
  children,
  onBackdropClick,
  testId,
}: {
  children: ReactNode;
  onBackdropClick?: () => void;
  testId?: string;
}) {
  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onBackdropClick?.();
  };
  return createPortal(
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4" onClick={onClick} data-testid={testId}>
      {children}
    </div>,
    document.querySelector("[data-view]") ?? document.body,
  );
}
