import { type FormEvent, useState } from "react";
import { CheckIcon, CrossIcon, ShieldIcon } from "../../components/layout/icons";
import { passphraseRequirements, passphraseStrength, validatePassphrase } from "../../lib/passphrase";
import { errorText, useAppStore } from "../../stores/appStore";
import FullWindowCard, { ErrorBox, inputClass, primaryButtonClass } from "./FullWindowCard";
import RecoveryCodesDialog from "./RecoveryCodesDialog";

const BAR_COLOURS = { red: "bg-red-500", yellow: "bg-yellow-500", green: "bg-green-500" } as const;
const TEXT_COLOURS = { red: "text-red-600", yellow: "text-yellow-600", green: "text-green-600" } as const;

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
    const message = validatePassphrase(passphrase);
    if (message) {
      setError(message);
      return;
    }
    if (passphrase !== confirmation) {
      setError("Passphrases do not match");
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
      <div className="flex flex-col items-center text-center mb-6">
        <div className="w-16 h-16 rounded-full bg-green-100 flex items-center justify-center mb-4">
          <ShieldIcon className="w-8 h-8 text-green-600" />
        </div>
        <h1 className="text-2xl font-bold">Secure Your Brindlemar</h1>
        <p className="text-gray-600 mt-1">Create a passphrase to protect your data</p>
      </div>
      <form onSubmit={submit} className="space-y-4">
        <div>
          <label htmlFor="setup-passphrase" className="block text-sm font-medium text-gray-700 mb-1">Passphrase</label>
          <input
            id="setup-passphrase"
            type="password"
            autoFocus
            placeholder="Create a passphrase"
            value={passphrase}
            disabled={busy}
            onChange={(e) => setPassphraseText(e.target.value)}
            className={inputClass}
          />
          {colour !== "" && (
            <div className="mt-2" data-testid="strength-meter" data-level={strength.level}>
              <div className="flex gap-1">
                {[1, 2, 3].map((bar) => (
                  <div
                    key={bar}
                    data-filled={strength.level >= bar}
                    className={`h-1.5 flex-1 rounded ${strength.level >= bar ? BAR_COLOURS[colour] : "bg-gray-200"}`}
                  />
                ))}
              </div>
              <p className={`text-xs mt-1 ${TEXT_COLOURS[colour]}`} data-testid="strength-text">{strength.text}</p>
            </div>
          )}
        </div>
        <div>
          <label htmlFor="setup-confirmation" className="block text-sm font-medium text-gray-700 mb-1">Confirm Passphrase</label>
          <input
            id="setup-confirmation"
            type="password"
            placeholder="Confirm your passphrase"
            value={confirmation}
            disabled={busy}
            onChange={(e) => setConfirmation(e.target.value)}
            className={inputClass}
          />
        </div>
        <div>
          <p className="text-sm font-medium text-gray-700 mb-2">Requirements:</p>
          <ul className="space-y-1" data-testid="requirements">
            {requirements.map((r) => (
              <li key={r.label} data-met={r.met} className={`flex items-center gap-2 text-sm ${r.met ? "text-green-600" : "text-gray-400"}`}>
                {r.met ? <CheckIcon className="w-4 h-4" /> : <CrossIcon className="w-4 h-4" />}
                {r.label}
              </li>
            ))}
          </ul>
        </div>
        <ErrorBox text={error} />
        <button type="submit" disabled={busy || passphrase === "" || confirmation === ""} className={primaryButtonClass}>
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
