// The app lock, the passphrase, recovery codes and the security settings. The first of these
// commands runs before the page's first render, so their checks load beside the call.
import { checkedAnswer, lazyCommand } from "./lazyChecked";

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

// The security state's three reads, each answering with its checked value.
export type SecurityReads = {
  getLockState: typeof getLockState;
  getAppLockEnabled: typeof getAppLockEnabled;
  getInactivityTimeout: typeof getInactivityTimeout;
};

// The answers the page's first script (public/first-reads.js) asked for as the document started.
type FirstReads = {
  lockState: Promise<unknown>;
  appLockEnabled: Promise<unknown>;
  inactivityTimeout: Promise<unknown>;
};

declare global {
  interface Window {
    __BRINDLEMAR_FIRST_READS__?: FirstReads;
  }
}

// The first script's answers, for the one reading that takes them; undefined after that (and in
// a page without that script), when the reading asks the back end itself.
export function takeFirstReads(): SecurityReads | undefined {
  const first = window.__BRINDLEMAR_FIRST_READS__;
  delete window.__BRINDLEMAR_FIRST_READS__;
  if (!first) return undefined;
  return {
    getLockState: () => checkedAnswer("get_lock_state", first.lockState, async () => (await replies).lockStateReply),
    getAppLockEnabled: () =>
      checkedAnswer("get_app_lock_enabled", first.appLockEnabled, async () => (await replies).flagReply),
    getInactivityTimeout: () =>
      checkedAnswer("get_inactivity_timeout", first.inactivityTimeout, async () => (await replies).timeoutReply),
  };
}
