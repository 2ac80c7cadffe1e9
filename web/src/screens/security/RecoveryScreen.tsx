import { type FormEvent, useState } from "react";
import { Field } from "../../components/Field";
import { resetPassphraseWithRecovery, verifyRecoveryCode } from "../../bridge/security";
import { CheckCircleIcon, LockIcon } from "../../components/layout/icons";
import { bareRecoveryCode, formatRecoveryCode } from "../../lib/lockout";
import { newPassphraseError } from "../../lib/passphrase";
import { errorText, useAppStore } from "../../stores/appStore";
import FullWindowCard, { CardHeading, ErrorBox, cardInputClass, primaryButtonClass } from "./FullWindowCard";

type Step = "code" | "passphrase" | "success";

type Props = { onComplete: () => void; onCancel: () => void };

export default function RecoveryScreen({ onComplete, onCancel }: Props) {
  const unlock = useAppStore((s) => s.unlock);
  const [step, setStep] = useState<Step>("code");
  const [code, setCode] = useState("");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const [passphrase, setPassphrase] = useState("");
  const [confirmation, setConfirmation] = useState("");

  async function verify(e: FormEvent) {
    e.preventDefault();
    setError("");
    setBusy(true);
    try {
      if (await verifyRecoveryCode({ code: bareRecoveryCode(code) })) setStep("passphrase");
      else setError("Invalid or already used recovery code");
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  }

  async function reset(e: FormEvent) {
    e.preventDefault();
    setError("");
    const message = newPassphraseError(passphrase, confirmation);
    if (message) {
      setError(message);
      return;
    }
    setBusy(true);
    try {
      await resetPassphraseWithRecovery({ recoveryCode: bareRecoveryCode(code), newPassphrase: passphrase });
      await unlock(passphrase);
      setStep("success");
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  }

  if (step === "success") {
    return (
      <FullWindowCard view="recovery-success">
        <div className="flex flex-col items-center text-center">
          <CheckCircleIcon className="w-16 h-16 text-green-600 mb-4" />
          <h1 className="text-2xl font-bold">Recovery Successful</h1>
          <p className="text-gray-600 mt-1 mb-6 dark:text-gray-300">
            Your passphrase has been reset. You are now unlocked.
          </p>
          <button type="button" onClick={onComplete} className={primaryButtonClass}>
            Continue
          </button>
        </div>
      </FullWindowCard>
    );
  }

  const backLink = (
    <div className="mt-4 text-center">
      <button
        type="button"
        onClick={onCancel}
        className="text-sm text-blue-600 hover:text-blue-800 hover:underline dark:text-blue-400"
      >
        Back to Lock Screen
      </button>
    </div>
  );

  return (
    <FullWindowCard view={step === "code" ? "recovery-code" : "recovery-passphrase"}>
      {step === "code" ? (
        <CardHeading Icon={LockIcon} tint="yellow" title="Recover Access" line="Enter one of your recovery codes" />
      ) : (
        <CardHeading
          Icon={LockIcon}
          tint="yellow"
          title="Create New Passphrase"
          line="Choose a new passphrase for your account"
        />
      )}
      {step === "code" ? (
        <form onSubmit={verify} className="space-y-4">
          <Field label="Recovery Code" htmlFor="recovery-code">
            <input
              id="recovery-code"
              type="text"
              autoFocus
              autoComplete="off"
              spellCheck={false}
              placeholder="XXXX-XXXX-XXXX"
              maxLength={14}
              value={code}
              disabled={busy}
              onChange={(e) => setCode(formatRecoveryCode(e.target.value))}
              className={`${cardInputClass} font-mono text-center text-xl tracking-widest`}
            />
          </Field>
          <ErrorBox text={error} />
          <button type="submit" disabled={busy || bareRecoveryCode(code).length !== 12} className={primaryButtonClass}>
            {busy ? "Verifying..." : "Verify Code"}
          </button>
        </form>
      ) : (
        <form onSubmit={reset} className="space-y-4">
          <Field label="New Passphrase" htmlFor="recovery-new">
            <input
              id="recovery-new"
              type="password"
              autoFocus
              placeholder="Create a new passphrase"
              value={passphrase}
              disabled={busy}
              onChange={(e) => setPassphrase(e.target.value)}
              className={cardInputClass}
            />
          </Field>
          <Field label="Confirm New Passphrase" htmlFor="recovery-confirm">
            <input
              id="recovery-confirm"
              type="password"
              placeholder="Confirm new passphrase"
              value={confirmation}
              disabled={busy}
              onChange={(e) => setConfirmation(e.target.value)}
              className={cardInputClass}
            />
          </Field>
          <ErrorBox text={error} />
          <button
            type="submit"
            disabled={busy || passphrase === "" || confirmation === ""}
            className={primaryButtonClass}
          >
            {busy ? "Resetting..." : "Reset Passphrase"}
          </button>
        </form>
      )}
      {backLink}
    </FullWindowCard>
  );
}
