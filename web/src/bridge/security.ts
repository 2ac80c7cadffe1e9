// The app lock, the passphrase, recovery codes and the security settings. The first of these
// commands runs before the page's first render, so their checks load beside the call.
import { lazyCommand } from "./lazyChecked";

// Asked for when this module loads, and awaited by each call.
const replies = import("./security.schema");

export const getLockState = lazyCommand("get_lock_state", async () => (await replies).lockStateReply);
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
