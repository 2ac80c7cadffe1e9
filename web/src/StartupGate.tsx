import { lazy, Suspense, useEffect, useState } from "react";
import LockScreen from "./screens/security/LockScreen";
import RecoveryScreen from "./screens/security/RecoveryScreen";
import SetupScreen from "./screens/security/SetupScreen";
import { useInactivityLock } from "./screens/security/useInactivityLock";
import { useAppStore } from "./stores/appStore";

const doNothing = () => {};
// The routed screens are loaded once the application opens: the first view (loading, set-up or
// lock screen) starts without the router and the screens' code.
const RoutedApp = lazy(() => import("./routes").then((module) => ({ default: module.RoutedApp })));

// Chooses the page's view from the security state: recovery, loading, first-run set-up, lock
// screen, or the application with its routes.
export default function StartupGate() {
  const initSecurity = useAppStore((s) => s.initSecurity);
  const isInitialized = useAppStore((s) => s.isInitialized);
  const hasPassphrase = useAppStore((s) => s.hasPassphrase);
  const isLocked = useAppStore((s) => s.isLocked);
  const appLockEnabled = useAppStore((s) => s.appLockEnabled);
  const isDarkMode = useAppStore((s) => s.isDarkMode);
  const [showSetup, setShowSetup] = useState(false);
  const [showRecovery, setShowRecovery] = useState(false);

  useInactivityLock();

  useEffect(() => {
    void initSecurity();
  }, [initSecurity]);

  // Once raised, the set-up stays until it completes, though the passphrase is stored before its
  // recovery codes are shown.
  if (isInitialized && !hasPassphrase && !showSetup) setShowSetup(true);

  if (showRecovery) {
    const leave = () => setShowRecovery(false);
    return <RecoveryScreen onComplete={leave} onCancel={leave} />;
  }
  if (!isInitialized) {
    return (
      <div
        data-view="loading"
        className="min-h-screen flex items-center justify-center bg-gradient-to-br from-slate-900 via-slate-800 to-slate-900"
      >
        <p className="text-white text-lg">Loading...</p>
      </div>
    );
  }
  // Also while the first render after loading has not yet raised the set-up flag.
  if (showSetup || !hasPassphrase) return <SetupScreen onComplete={() => setShowSetup(false)} />;
  if (isLocked && hasPassphrase && appLockEnabled) {
    return <LockScreen onUnlock={doNothing} onForgotPassphrase={() => setShowRecovery(true)} />;
  }
  return (
    <div data-view="app" className={`min-h-screen ${isDarkMode ? "dark" : ""}`}>
      <Suspense fallback={null}>
        <RoutedApp />
      </Suspense>
    </div>
  );
}
