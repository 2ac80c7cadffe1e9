import { type FormEvent, useEffect, useState } from "react";
import { LockIcon } from "../../components/layout/icons";
import { failedUnlockText, formatCountdown } from "../../lib/lockout";
import { errorText, useAppStore } from "../../stores/appStore";
import FullWindowCard, { ErrorBox, inputClass, primaryButtonClass } from "./FullWindowCard";

type Props = { onUnlock: () => void; onForgotPassphrase?: () => void };

const nowSeconds = () => Math.floor(Date.now() / 1000);

export default function LockScreen({ onUnlock, onForgotPassphrase }: Props) {
  const unlock = useAppStore((s) => s.unlock);
  const lockoutUntil = useAppStore((s) => s.lockoutUntil);
  const [passphrase, setPassphrase] = useState("");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const [now, setNow] = useState(nowSeconds);

  useEffect(() => {
    const tick = setInterval(() => setNow(nowSeconds()), 1000);
    return () => clearInterval(tick);
  }, []);

  const remaining = lockoutUntil === null ? null : Math.max(0, lockoutUntil - now);
  const lockedOut = remaining !== null && remaining > 0;

  async function submit(e: FormEvent) {
    e.preventDefault();
    setError("");
    setBusy(true);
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
      <div className="flex flex-col items-center text-center mb-6">
        <div className="w-16 h-16 rounded-full bg-blue-100 flex items-center justify-center mb-4">
          <LockIcon className="w-8 h-8 text-blue-600" />
        </div>
        <h1 className="text-2xl font-bold">Brindlemar Locked</h1>
        <p className="text-gray-600 mt-1">Enter your passphrase to continue</p>
      </div>
      {lockedOut && (
        <div data-testid="lockout-box" className="mb-4 p-4 bg-red-50 border border-red-200 rounded-lg text-center text-red-700">
          <p className="font-medium">Too many failed attempts</p>
          <p className="text-3xl font-mono font-bold my-2" data-testid="lockout-countdown">{formatCountdown(remaining)}</p>
          <p className="text-sm">Try again in</p>
        </div>
      )}
      <form onSubmit={submit} className="space-y-4">
        <div>
          <label htmlFor="lock-passphrase" className="block text-sm font-medium text-gray-700 mb-1">Passphrase</label>
          <input
            id="lock-passphrase"
            type="password"
            autoFocus
            placeholder="Enter your passphrase"
            value={passphrase}
            disabled={lockedOut || busy}
            onChange={(e) => setPassphrase(e.target.value)}
            className={inputClass}
          />
        </div>
        <ErrorBox text={error} />
        <button type="submit" disabled={lockedOut || busy || passphrase === ""} className={primaryButtonClass}>
          {buttonText}
        </button>
      </form>
      <p className="mt-4 text-xs text-gray-500 text-center">Passphrase requires: 8+ characters, number, and symbol</p>
      {onForgotPassphrase && (
        <div className="mt-2 text-center">
          <button type="button" onClick={onForgotPassphrase} className="text-sm text-blue-600 hover:text-blue-800 hover:underline">
            Forgot passphrase?
          </button>
        </div>
      )}
    </FullWindowCard>
  );
}
