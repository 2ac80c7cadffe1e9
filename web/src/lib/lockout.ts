// Texts of the lock and recovery screens that follow from numbers and typed codes.

// Whole minutes, ":", the seconds as two digits: 300 is "5:00", 3600 is "60:00".
export function formatCountdown(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

// Letters and digits only, upper case, in groups of four joined by hyphens, at most twelve.
export function formatRecoveryCode(text: string): string {
  const clean = text.replace(/[^A-Za-z0-9]/g, "").toUpperCase();
  if (clean.length <= 4) return clean;
  if (clean.length <= 8) return `${clean.slice(0, 4)}-${clean.slice(4)}`;
  return `${clean.slice(0, 4)}-${clean.slice(4, 8)}-${clean.slice(8, 12)}`;
}

// The code as the back end takes it: without the hyphens.
export function bareRecoveryCode(formatted: string): string {
  return formatted.replace(/-/g, "");
}

// The back end starts its lockout at the third failed attempt in a row.
const ATTEMPTS_BEFORE_LOCKOUT = 3;

export function failedUnlockText(failedAttempts: number, lockoutSeconds: number | null | undefined): string {
  if (typeof lockoutSeconds === "number" && lockoutSeconds > 0) {
    return `Too many failed attempts. Try again in ${formatCountdown(lockoutSeconds)}`;
  }
  const left = ATTEMPTS_BEFORE_LOCKOUT - failedAttempts;
  return `Incorrect passphrase. ${left} attempt${left === 1 ? "" : "s"} remaining.`;
}
