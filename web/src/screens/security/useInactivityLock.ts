import { useEffect } from "react";
import { useLatest } from "../../components/useLatest";
import { useAppStore } from "../../stores/appStore";

const INPUT_EVENTS = ["mousedown", "mousemove", "keydown", "scroll", "touchstart"] as const;

// Locks the application after `inactivityTimeout` minutes without input while it is unlocked and
// the app lock is on. Every input restarts the count.
export function useInactivityLock() {
  const isLocked = useAppStore((s) => s.isLocked);
  const appLockEnabled = useAppStore((s) => s.appLockEnabled);
  const inactivityTimeout = useAppStore((s) => s.inactivityTimeout);
  const lock = useAppStore((s) => s.lock);
  const latestLocked = useLatest(isLocked);

  useEffect(() => {
    if (isLocked || !appLockEnabled || inactivityTimeout === 0) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const restart = () => {
      clearTimeout(timer);
      timer = undefined;
      if (latestLocked.current) return;
      timer = setTimeout(() => {
        timer = undefined;
        void lock();
      }, inactivityTimeout * 60_000);
    };
    restart();
    for (const name of INPUT_EVENTS) document.addEventListener(name, restart, { passive: true });
    return () => {
      clearTimeout(timer);
      for (const name of INPUT_EVENTS) document.removeEventListener(name, restart);
    };
  }, [isLocked, appLockEnabled, inactivityTimeout, lock, latestLocked]);
}
