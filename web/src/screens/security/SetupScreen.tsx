import { type FormEvent, useState } from "react";
import { Field } from "../../components/Field";
import { CheckIcon, CrossIcon, ShieldIcon } from "../../components/layout/icons";
import { newPassphraseError, passphraseRequirements, passphraseStrength } from "../../lib/passphrase";
import { errorText, useAppStore } from "../../stores/appStore";
import FullWindowCard, { CardHeading, ErrorBox, cardInputClass, primaryButtonClass } from "./FullWindowCard";
import RecoveryCodesDialog from "./RecoveryCodesDialog";

const BAR_COLOURS = { red: "bg-red-500", yellow: "bg-yellow-500", green: "bg-green-500" } as const;
const TEXT_COLOURS = { red: "text-red-600", yellow: "text-yellow-700", green: "text-green-700" } as const;

export default function SetupScreen({ onComplete }: { onComplete: () => void }) {
  const setPassphrase = useAppStore((s) => s.setPassphrase);
  const getRecoveryCodes = useAppStore((s) => s.getRecoveryCodes);
  const [passphrase, setPassphraseText] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const [codes, setCodes] = useState<string[]>([]);
  const [showCodes, setShowCodes] = useState(false);

  const strength = passphraseStrength(passphrase);
  const colour = strength.color;
  const requirements = passphraseRequirements(passphrase, confirmation);

  async function submit(e: FormEvent) {
    e.preventDefault();
    setError("");
    const message = newPassphraseError(passphrase, confirmation);
    if (message) {
      setError(message);
      return;
    }
    setBusy(true);
    try {
      await setPassphrase(passphrase);
      setCodes(await getRecoveryCodes());
      setShowCodes(true);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  }

  return (
    <FullWindowCard view="setup">
      <CardHeading
        Icon={ShieldIcon}
        tint="green"
        title="Secure Your Brindlemar"
        line="Create a passphrase to protect your data"
      />
      <form onSubmit={submit} className="space-y-4">
        <div>
          <Field label="Passphrase" htmlFor="setup-passphrase">
            <input
              id="setup-passphrase"
              type="password"
              autoFocus
              placeholder="Create a passphrase"
              value={passphrase}
              disabled={busy}
              onChange={(e) => setPassphraseText(e.target.value)}
              className={cardInputClass}
            />
          </Field>
          {/* The meter's space is kept before the first key, so its arrival moves nothing. */}
          <div className="mt-2 min-h-[1.625rem]">
            {colour !== "" && (
              <div data-testid="strength-meter" data-level={strength.level}>
                <div className="flex gap-1">
                  {[1, 2, 3].map((bar) => (
                    <div
                      key={bar}
                      data-filled={strength.level >= bar}
                      className={`h-1.5 flex-1 rounded ${strength.level >= bar ? BAR_COLOURS[colour] : "bg-gray-200"}`}
                    />
                  ))}
                </div>
                <p className={`text-xs mt-1 ${TEXT_COLOURS[colour]}`} data-testid="strength-text">
                  {strength.text}
                </p>
              </div>
            )}
          </div>
        </div>
        <Field label="Confirm Passphrase" htmlFor="setup-confirmation">
          <input
            id="setup-confirmation"
            type="password"
            placeholder="Confirm your passphrase"
            value={confirmation}
            disabled={busy}
            onChange={(e) => setConfirmation(e.target.value)}
            className={cardInputClass}
          />
        </Field>
        <div>
          <p className="text-sm font-medium text-gray-700 mb-2 dark:text-gray-300">Requirements:</p>
          <ul className="space-y-1" data-testid="requirements">
            {requirements.map((r) => (
              <li
                key={r.label}
                data-met={r.met}
                className={`flex items-center gap-2 text-sm ${r.met ? "text-green-700" : "text-gray-500"}`}
              >
                {r.met ? <CheckIcon className="w-4 h-4" /> : <CrossIcon className="w-4 h-4" />}
                {r.label}
              </li>
            ))}
          </ul>
        </div>
        <ErrorBox text={error} />
        <button
          type="submit"
          disabled={busy || passphrase === "" || confirmation === ""}
          className={primaryButtonClass}
        >
          {busy ? "Setting Passphrase..." : "Set Passphrase"}
        </button>
      </form>
      <div className="mt-6 p-3 bg-yellow-50 border border-yellow-200 rounded-lg text-sm text-yellow-800">
        <strong>Important:</strong> Your passphrase cannot be recovered if forgotten. Please remember it.
      </div>
      <RecoveryCodesDialog
        isOpen={showCodes}
        codes={codes}
        onClose={() => {
          setShowCodes(false);
          onComplete();
        }}
      />
    </FullWindowCard>
  );
}
