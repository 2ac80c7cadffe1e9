// The app lock, the passphrase, recovery codes and the security settings.
import { z } from "zod";
import { command, none, num } from "./checked";
import { lockStateReply, unlockResultReply } from "./records.schema";

export const getLockState = command("get_lock_state", lockStateReply);
export const setPassphrase = command("set_passphrase", z.string());
export const unlockApp = command("unlock_app", unlockResultReply);
export const lockApp = command("lock_app", none);
export const changePassphrase = command("change_passphrase", z.string());
export const getRecoveryCodes = command("get_recovery_codes", z.array(z.string()));
export const verifyRecoveryCode = command("verify_recovery_code", z.boolean());
export const resetPassphraseWithRecovery = command("reset_passphrase_with_recovery", z.string());
export const getAppLockEnabled = command("get_app_lock_enabled", z.boolean());
export const setAppLockEnabled = command("set_app_lock_enabled", none);
// A folder that never stored a timeout answers with nothing.
export const getInactivityTimeout = command("get_inactivity_timeout", num);
export const setInactivityTimeout = command("set_inactivity_timeout", none);
export const setExportReveal = command("set_export_reveal", none);
