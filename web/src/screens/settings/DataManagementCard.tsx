// The "Data Management" card: the full backup's export and import, and the unencrypted backup
// after its warning. The two notices of the full backup are shown by the page, in view.
import { useId, useState } from "react";
import { buttonClass } from "../../components/Button";
import { exportFullBackup, importFullBackup } from "../../bridge/backups";
import { openFileDialog, saveFileDialog } from "../../bridge/dialogs";
import { errorText, useAppStore } from "../../stores/appStore";
import {
  BACKUP_PASSPHRASE_NEEDED,
  WRONG_BACKUP_PASSPHRASE,
  backupSavedNotice,
  importNotice,
  isFailureText,
} from "./settingsText";
import { utcDateText } from "../../lib/format";
import { SettingsCard } from "./SettingsCard";
import { useLater } from "./useLater";
import Backdrop from "../../components/Backdrop";

const JSON_FILTERS = [{ name: "JSON Files", extensions: ["json"] }];
// How long the notices of a backup written and read stay once shown (SettingsPage shows them).
export const EXPORT_NOTICE_MS = 3000;
export const IMPORT_NOTICE_MS = 5000;
const UNENCRYPTED_STATUS_MS = 3000;

export function UnencryptedBackupDialog({ onContinue, onCancel }: { onContinue: () => void; onCancel: () => void }) {
  const titleId = useId();
  return (
    <Backdrop onBackdropClick={onCancel} testId="unencrypted-overlay">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="w-full max-w-md rounded-lg bg-white p-6 shadow-xl dark:bg-gray-800"
      >
        <h3 id={titleId} className="mb-3 text-lg font-semibold text-gray-900 dark:text-white">
          Export Unencrypted Backup
        </h3>
        <p className="mb-3 text-gray-700 dark:text-gray-300">
          This will export all trust data with PII fields (names, addresses, SSNs) in plaintext.
        </p>
        <p className="mb-6 text-sm text-red-600 dark:text-red-400">
          Warning: The exported file contains sensitive information. Handle it securely and delete after use.
        </p>
        <div className="flex justify-end gap-3">
          <button type="button" onClick={onContinue} className={buttonClass("warning", "md", "font-medium")}>
            Continue Export
          </button>
          <button
            type="button"
            onClick={onCancel}
            className="rounded-lg border border-gray-300 px-4 py-2 text-gray-700 hover:bg-gray-100 dark:border-gray-600 dark:text-gray-300 dark:hover:bg-gray-700"
          >
            Cancel
          </button>
        </div>
      </div>
    </Backdrop>
  );
}

// Asks for the passphrase a backup was made with. A wrong one is said here and the dialog stays;
// `onImport` answers that text, or null once the import is over either way.
export function BackupPassphraseDialog({
  onImport,
  onCancel,
}: {
  onImport: (passphrase: string) => Promise<string | null>;
  onCancel: () => void;
}) {
  const [passphrase, setPassphrase] = useState("");
  const [problem, setProblem] = useState("");
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    setBusy(true);
    const refused = await onImport(passphrase);
    if (refused === null) return; // the dialog is gone
    setBusy(false);
    setProblem(refused);
  };
  return (
    <Backdrop testId="backup-passphrase-overlay">
      <form
        role="dialog"
        aria-modal="true"
        aria-labelledby="backup-passphrase-title"
        className="w-full max-w-md rounded-lg bg-white p-6 shadow-xl dark:bg-gray-800"
        onSubmit={(e) => {
          e.preventDefault();
          if (!busy && passphrase !== "") void submit();
        }}
      >
        <h3 id="backup-passphrase-title" className="mb-3 text-lg font-semibold text-gray-900 dark:text-white">
          Enter the passphrase this backup was made with
        </h3>
        <input
          type="password"
          aria-label="Backup passphrase"
          autoFocus
          value={passphrase}
          onChange={(e) => setPassphrase(e.target.value)}
          className="mb-3 w-full rounded-lg border border-gray-300 px-3 py-2 text-gray-900 dark:border-gray-600 dark:bg-gray-700 dark:text-white"
        />
        {/* Two lines are kept while there is no problem, so the centred dialog does not move when one comes. */}
        <p className="mb-3 min-h-10 text-sm text-red-600 dark:text-red-400">
          {problem !== "" && <span data-testid="backup-passphrase-problem">{problem}</span>}
        </p>
        <div className="flex justify-end gap-3">
          <button
            type="button"
            onClick={onCancel}
            className="rounded-lg border border-gray-300 px-4 py-2 text-gray-700 hover:bg-gray-100 dark:border-gray-600 dark:text-gray-300 dark:hover:bg-gray-700"
          >
            Cancel
          </button>
          <button
            type="submit"
            disabled={busy || passphrase === ""}
            className={buttonClass("confirm", "md", "font-medium disabled:opacity-50")}
          >
            Import
          </button>
        </div>
      </form>
    </Backdrop>
  );
}

type Notices = {
  setExportNotice: (update: string) => void;
  setImportNotice: (update: string) => void;
};

export function DataManagementCard({ setExportNotice, setImportNotice }: Notices) {
  const later = useLater();
  const [dialogOpen, setDialogOpen] = useState(false);
  const [unencryptedStatus, setUnencryptedStatus] = useState("");
  // The backup whose passphrase is being asked for.
  const [passphraseFor, setPassphraseFor] = useState<string | null>(null);

  const exportBackup = async () => {
    try {
      const path = await saveFileDialog({
        title: "Save Backup",
        defaultPath: `brindlemar-backup-${utcDateText()}.json`,
        filters: JSON_FILTERS,
      });
      if (path === null) return;
      setExportNotice(backupSavedNotice(await exportFullBackup({ outputPath: path })));
    } catch (e) {
      setExportNotice(`Export failed: ${errorText(e)}`);
    }
  };

  const runImport = async (path: string, backupPassphrase?: string) => {
    const args = backupPassphrase === undefined ? { backupPath: path } : { backupPath: path, backupPassphrase };
    const result = await importFullBackup(args);
    setImportNotice(importNotice(result));
  };

  const importBackup = async () => {
    try {
      const path = await openFileDialog({ title: "Select Backup File", filters: JSON_FILTERS, multiple: false });
      if (path === null) return;
      setImportNotice("Importing...");
      try {
        await runImport(path);
      } catch (e) {
        if (errorText(e) !== BACKUP_PASSPHRASE_NEEDED) throw e;
        setImportNotice("");
        setPassphraseFor(path);
      }
    } catch (e) {
      setImportNotice(`Import failed: ${errorText(e)}`);
    }
  };

  const importWithPassphrase = async (path: string, passphrase: string): Promise<string | null> => {
    try {
      setImportNotice("Importing...");
      await runImport(path, passphrase);
    } catch (e) {
      const text = errorText(e);
      if (text === WRONG_BACKUP_PASSPHRASE) {
        setImportNotice("");
        return text;
      }
      setImportNotice(`Import failed: ${text}`);
    }
    setPassphraseFor(null);
    return null;
  };

  const exportUnencrypted = async () => {
    setDialogOpen(false);
    try {
      const path = await saveFileDialog({
        title: "Save Unencrypted Backup",
        defaultPath: `brindlemar-unencrypted-backup-${utcDateText()}.json`,
        filters: JSON_FILTERS,
      });
      if (path === null) return;
      await useAppStore.getState().exportUnencryptedBackup(path);
      setUnencryptedStatus("Unencrypted backup saved successfully!");
      later(() => setUnencryptedStatus(""), UNENCRYPTED_STATUS_MS);
    } catch (e) {
      setUnencryptedStatus(`Export failed: ${errorText(e)}`);
    }
  };

  return (
    <SettingsCard title="Data Management" testId="data-card">
      <div className="space-y-3">
        <button
          type="button"
          onClick={() => void exportBackup()}
          className={buttonClass("primary", "md", "w-full font-medium")}
        >
          Export Data (JSON)
        </button>
        <button
          type="button"
          onClick={() => void importBackup()}
          className={buttonClass("confirm", "md", "w-full font-medium")}
        >
          Import Data (JSON)
        </button>
        <div className="border-t border-gray-200 pt-3 dark:border-gray-700">
          <button
            type="button"
            onClick={() => setDialogOpen(true)}
            className={buttonClass("warning", "md", "w-full font-medium")}
          >
            Export Unencrypted Backup (sensitive data readable)
          </button>
          {unencryptedStatus !== "" && (
            <div
              data-testid="unencrypted-status"
              className={`mt-2 rounded p-2 text-sm ${
                isFailureText(unencryptedStatus)
                  ? "bg-red-50 text-red-700 dark:bg-red-900/30 dark:text-red-300"
                  : "bg-green-50 text-green-700 dark:bg-green-900/30 dark:text-green-300"
              }`}
            >
              {unencryptedStatus}
            </div>
          )}
        </div>
      </div>
      {dialogOpen && (
        <UnencryptedBackupDialog onContinue={() => void exportUnencrypted()} onCancel={() => setDialogOpen(false)} />
      )}
      {passphraseFor !== null && (
        <BackupPassphraseDialog
          onImport={(passphrase) => importWithPassphrase(passphraseFor, passphrase)}
          onCancel={() => setPassphraseFor(null)}
        />
      )}
    </SettingsCard>
  );
}
