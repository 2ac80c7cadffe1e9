// Timers that run a function once after a delay and are all dropped when the screen goes away.
// A timer is never cancelled by a later one: each empties its own text whatever it then holds.
import { useCallback, useEffect, useRef } from "react";

export function useLater(): (run: () => void, ms: number) => void {
  const timers = useRef(new Set<number>());
  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const id of pending) window.clearTimeout(id);
      pending.clear();
    };
  }, []);
  return useCallback((run: () => void, ms: number) => {
    const id = window.setTimeout(() => {
      timers.current.delete(id);
      run();
    }, ms);
    timers.current.add(id);
  }, []);
}
