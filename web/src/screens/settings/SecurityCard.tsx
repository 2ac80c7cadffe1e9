// The "App Preferences" and "Security" cards: auto-save, the app lock, the inactivity timeout
// and the change of passphrase.
import { useState, type FormEvent } from "react";
import { buttonClass } from "../../components/Button";
import { errorText, useAppStore } from "../../stores/appStore";
import { useSettingsStore } from "../../stores/settingsStore";
import { newPassphraseProblem } from "./settingsText";
import { SettingRow, SettingsCard, Switch } from "./SettingsCard";
import { useLater } from "./useLater";

export const TIMEOUT_OPTIONS: readonly { value: number; label: string }[] = [
  { value: 0, label: "Disabled" },
  { value: 5, label: "5 minutes" },
  { value: 10, label: "10 minutes" },
  { value: 15, label: "15 minutes" },
];

const SUCCESS_SHOWN_MS = 2000;

export function PreferencesCard() {
  const autoSave = useSettingsStore((s) => s.autoSave);
  const toggleAutoSave = useSettingsStore((s) => s.toggleAutoSave);
  return (
    <SettingsCard title="App Preferences" testId="preferences-card">
      <SettingRow label="Auto-save" hint="Automatically save changes">
        <Switch on={autoSave} label="Auto-save" onClick={toggleAutoSave} />
      </SettingRow>
    </SettingsCard>
  );
}

const inputClass =
  "w-full rounded-lg border border-gray-300 px-3 py-2 text-gray-900 dark:border-gray-600 dark:bg-gray-700 dark:text-white";

function PasswordField({ label, value, onChange }: { label: string; value: string; onChange: (v: string) => void }) {
  return (
    <label className="block">
      <span className="mb-1 block text-sm font-medium text-gray-700 dark:text-gray-300">{label}</span>
      <input
        type="password"
        aria-label={label}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        className={inputClass}
      />
    </label>
  );
}

function ChangePassphrase() {
  const changePassphrase = useAppStore((s) => s.changePassphrase);
  const later = useLater();
  const [open, setOpen] = useState(false);
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [error, setError] = useState("");
  const [success, setSuccess] = useState("");
  const [changing, setChanging] = useState(false);

  const incomplete = current === "" || next === "" || confirmation === "";
  const clearFields = () => {
    setCurrent("");
    setNext("");
    setConfirmation("");
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (changing || incomplete) return;
    setError("");
    setSuccess("");
    const problem = newPassphraseProblem(next, confirmation);
    if (problem !== null) {
      setError(problem);
      return;
    }
    setChanging(true);
    try {
      await changePassphrase(current, next);
      setSuccess("Passphrase changed successfully");
      clearFields();
      later(() => {
        setOpen(false);
        setSuccess("");
      }, SUCCESS_SHOWN_MS);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setChanging(false);
    }
  };

  if (!open)
    return (
      <button
        type="button"
        onClick={() => setOpen(true)}
        className={buttonClass("primary", "md", "mt-4 w-full font-medium")}
      >
        Change Passphrase
      </button>
    );

  return (
    <form onSubmit={(e) => void submit(e)} className="mt-4 space-y-3" data-testid="passphrase-form">
      <PasswordField label="Current Passphrase" value={current} onChange={setCurrent} />
      <PasswordField label="New Passphrase" value={next} onChange={setNext} />
      <PasswordField label="Confirm New Passphrase" value={confirmation} onChange={setConfirmation} />
      {error !== "" && (
        <p className="text-sm text-red-600 dark:text-red-400" data-testid="passphrase-error">
          {error}
        </p>
      )}
      {success !== "" && (
        <p className="text-sm text-green-600 dark:text-green-400" data-testid="passphrase-success">
          {success}
        </p>
      )}
      <div className="flex gap-3">
        <button
          type="submit"
          disabled={changing || incomplete}
          className={buttonClass("primary", "md", "flex-1 font-medium disabled:cursor-not-allowed disabled:opacity-50")}
        >
          {changing ? "Changing..." : "Update Passphrase"}
        </button>
        <button
          type="button"
          onClick={() => {
            setOpen(false);
            clearFields();
            setError("");
          }}
          className="flex-1 rounded-lg border border-gray-300 px-4 py-2 text-gray-700 hover:bg-gray-100 dark:border-gray-600 dark:text-gray-300 dark:hover:bg-gray-700"
        >
          Cancel
        </button>
      </div>
    </form>
  );
}

export function SecurityCard() {
  const appLockEnabled = useAppStore((s) => s.appLockEnabled);
  const inactivityTimeout = useAppStore((s) => s.inactivityTimeout);
  const setAppLockEnabled = useAppStore((s) => s.setAppLockEnabled);
  const setInactivityTimeout = useAppStore((s) => s.setInactivityTimeout);
  // The store writes its own console line for a failure; the controls stay as they were.
  const quietly = (action: Promise<void>) => void action.catch(() => {});

  return (
    <SettingsCard title="Security" testId="security-card">
      <SettingRow label="App Lock" hint="Require passphrase to unlock app">
        <Switch on={appLockEnabled} label="App Lock" onClick={() => quietly(setAppLockEnabled(!appLockEnabled))} />
      </SettingRow>
      <SettingRow label="Auto-lock Timeout" hint="Lock after inactivity">
        <select
          aria-label="Auto-lock Timeout"
          value={String(inactivityTimeout)}
          disabled={!appLockEnabled}
          onChange={(e) => quietly(setInactivityTimeout(Number(e.target.value)))}
          className="rounded-lg border border-gray-300 bg-white px-3 py-2 text-gray-900 disabled:opacity-50 dark:border-gray-600 dark:bg-gray-700 dark:text-white"
        >
          {TIMEOUT_OPTIONS.map((o) => (
            <option key={o.value} value={String(o.value)}>
              {o.label}
            </option>
          ))}
        </select>
      </SettingRow>
      <ChangePassphrase />
    </SettingsCard>
  );
}
