import { type FormEvent, useEffect, useRef, useState } from "react";
import { Field } from "../../components/Field";
import { LockIcon } from "../../components/layout/icons";
import { failedUnlockText, formatCountdown } from "../../lib/lockout";
import { errorText, useAppStore } from "../../stores/appStore";
import FullWindowCard, { CardHeading, ErrorBox, cardInputClass, primaryButtonClass } from "./FullWindowCard";

type Props = { onUnlock: () => void; onForgotPassphrase?: () => void };

const nowSeconds = () => Math.floor(Date.now() / 1000);

export default function LockScreen({ onUnlock, onForgotPassphrase }: Props) {
  const unlock = useAppStore((s) => s.unlock);
  const lockoutUntil = useAppStore((s) => s.lockoutUntil);
  const [passphrase, setPassphrase] = useState("");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const [now, setNow] = useState(nowSeconds);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const tick = setInterval(() => setNow(nowSeconds()), 1000);
    return () => clearInterval(tick);
  }, []);

  const remaining = lockoutUntil === null ? null : Math.max(0, lockoutUntil - now);
  const lockedOut = remaining !== null && remaining > 0;

  // The field is disabled while an attempt runs, which takes the focus from it: it gets the focus
  // back once it can be typed into again (after a wrong passphrase, or when a lockout ends), with
  // whatever it holds selected, so the next attempt is typed at once.
  const typable = !busy && !lockedOut;
  const attempts = useRef(0);
  useEffect(() => {
    if (!typable || attempts.current === 0) return;
    field.current?.focus();
    field.current?.select();
  }, [typable]);

  async function submit(e: FormEvent) {
    e.preventDefault();
    setError("");
    setBusy(true);
    attempts.current += 1;
    try {
      const result = await unlock(passphrase);
      if (result.success) {
        onUnlock();
      } else {
        setPassphrase("");
        setError(failedUnlockText(result.failed_attempts, result.lockout_seconds));
        // The countdown starts from the new lockout at once, not at the next tick.
        setNow(nowSeconds());
      }
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  }

  let buttonText = "Unlock";
  if (busy) buttonText = "Unlocking...";
  else if (lockedOut) buttonText = `${formatCountdown(remaining)} remaining`;

  return (
    <FullWindowCard view="lock">
      <CardHeading Icon={LockIcon} tint="blue" title="Brindlemar Locked" line="Enter your passphrase to continue" />
      {lockedOut && (
        <div
          data-testid="lockout-box"
          className="mb-4 p-4 bg-red-50 border border-red-200 rounded-lg text-center text-red-700"
        >
          <p className="font-medium">Too many failed attempts</p>
          <p className="text-3xl font-mono font-bold my-2" data-testid="lockout-countdown">
            {formatCountdown(remaining)}
          </p>
          <p className="text-sm">Try again in</p>
        </div>
      )}
      <form onSubmit={submit} className="space-y-4">
        <Field label="Passphrase" htmlFor="lock-passphrase">
          <input
            ref={field}
            id="lock-passphrase"
            type="password"
            autoFocus
            placeholder="Enter your passphrase"
            value={passphrase}
            disabled={lockedOut || busy}
            onChange={(e) => setPassphrase(e.target.value)}
            className={cardInputClass}
          />
        </Field>
        <ErrorBox text={error} />
        <button type="submit" disabled={lockedOut || busy || passphrase === ""} className={primaryButtonClass}>
          {buttonText}
        </button>
      </form>
      <p className="mt-4 text-xs text-gray-500 text-center dark:text-gray-400">
        Passphrase requires: 8+ characters, number, and symbol
      </p>
      {onForgotPassphrase && (
        <div className="mt-2 text-center">
          <button
            type="button"
            onClick={onForgotPassphrase}
            className="text-sm text-blue-600 hover:text-blue-800 hover:underline dark:text-blue-400"
          >
            Forgot passphrase?
          </button>
        </div>
      )}
    </FullWindowCard>
  );
}
