// The checks of the security commands' replies, loaded with their first call.
import { z } from "zod";
import { none, num, shaped } from "./checked";
import type { LockState, UnlockResult } from "./records";

export const lockStateReply = shaped<LockState>(
  z.object({ has_passphrase: z.boolean(), is_locked: z.boolean(), lockout_until: num }).passthrough(),
);
export const unlockResultReply = shaped<UnlockResult>(
  z.object({ success: z.boolean(), failed_attempts: z.number(), lockout_seconds: num }).passthrough(),
);
export const textReply = z.string();
export const codesReply = z.array(z.string());
export const flagReply = z.boolean();
export const timeoutReply = num; // a folder that never stored a timeout answers with nothing
export const noReply = none;
