// The app lock, the passphrase, recovery codes and the security settings. The first of these
// commands runs before the page's first render, so their checks load beside the call.
import { lazyCommand } from "./lazyChecked";

// Asked for when this module loads, and awaited by each call.
const replies = import("./security.schema");

export const getLockState = lazyCommand("get_lock_state", async () => (await replies).lockStateReply);

// The lock state asked for by the start-up script before the screens' code has loaded; the first
// reading takes that answer, every later one asks again.
let startedLockState: ReturnType<typeof getLockState> | null = null;

export function startLockStateRead(): void {
  if (startedLockState) return;
  startedLockState = getLockState();
  // A failure is reported to the reading that takes it, not as an unhandled rejection before.
  startedLockState.catch(() => {});
}

export function readLockState(): ReturnType<typeof getLockState> {
  const started = startedLockState;
  startedLockState = null;
  return started ?? getLockState();
}
export const setPassphrase = lazyCommand("set_passphrase", async () => (await replies).textReply);
export const unlockApp = lazyCommand("unlock_app", async () => (await replies).unlockResultReply);
export const lockApp = lazyCommand("lock_app", async () => (await replies).noReply);
export const changePassphrase = lazyCommand("change_passphrase", async () => (await replies).textReply);
export const getRecoveryCodes = lazyCommand("get_recovery_codes", async () => (await replies).codesReply);
export const verifyRecoveryCode = lazyCommand("verify_recovery_code", async () => (await replies).flagReply);
export const resetPassphraseWithRecovery = lazyCommand(
  "reset_passphrase_with_recovery",
  async () => (await replies).textReply,
);
export const getAppLockEnabled = lazyCommand("get_app_lock_enabled", async () => (await replies).flagReply);
export const setAppLockEnabled = lazyCommand("set_app_lock_enabled", async () => (await replies).noReply);
export const getInactivityTimeout = lazyCommand("get_inactivity_timeout", async () => (await replies).timeoutReply);
export const setInactivityTimeout = lazyCommand("set_inactivity_timeout", async () => (await replies).noReply);
export const setExportReveal = lazyCommand("set_export_reveal", async () => (await replies).noReply);
