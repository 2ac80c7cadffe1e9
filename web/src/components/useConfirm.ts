// Asks a yes/no question through `ConfirmDialog` and answers it as a promise: true for the confirm
// button, false for Cancel. One question is on screen at a time; asking a new one answers the one
// it replaces with false, so no caller waits forever.
import { useCallback, useEffect, useRef, useState } from "react";

export type ConfirmState = { message: string; onConfirm: () => void };

export type UseConfirm = {
  confirm: (message: string) => Promise<boolean>;
  confirmState: ConfirmState | null;
  cancel: () => void;
};

export function useConfirm(): UseConfirm {
  const [confirmState, setConfirmState] = useState<ConfirmState | null>(null);
  const pending = useRef<((answer: boolean) => void) | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      // An owner that goes away drops its question unanswered.
      mounted.current = false;
      pending.current = null;
    };
  }, []);

  const settle = useCallback((answer: boolean) => {
    const resolve = pending.current;
    pending.current = null;
    if (mounted.current) setConfirmState(null);
    resolve?.(answer);
  }, []);

  const confirm = useCallback(
    (message: string) =>
      new Promise<boolean>((resolve) => {
        pending.current?.(false);
        pending.current = resolve;
        setConfirmState({
          message,
          // A record that has been replaced no longer answers for the question on screen.
          onConfirm: () => {
            if (pending.current === resolve) settle(true);
          },
        });
      }),
    [settle],
  );

  const cancel = useCallback(() => settle(false), [settle]);

  return { confirm, confirmState, cancel };
}
