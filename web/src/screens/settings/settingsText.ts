// Pure rules of the settings page: the change-of-passphrase check, the backup file names, the
// export's and the import's notices, the audit log's filter and its action badges.
import type { AuditLog } from "../../bridge";
import type { ImportResult } from "../../bridge/backups";
import { ownEntry } from "../../lib/options";
import { validatePassphrase } from "../../lib/passphrase";

export const PASSPHRASE_MISMATCH = "New passphrases do not match";
export const PASSPHRASE_RULE = "New passphrase must be at least 8 characters with a number and symbol";

// The mismatch is reported before the rule, so two different entries always give it first.
export function newPassphraseProblem(passphrase: string, confirmation: string): string | null {
  if (passphrase !== confirmation) return PASSPHRASE_MISMATCH;
  return validatePassphrase(passphrase) === null ? null : PASSPHRASE_RULE;
}

// The import's answers when the backup's personal details are under another passphrase: the
// first asks for it, the second refuses a wrong one (nothing is imported either way).
export const BACKUP_PASSPHRASE_NEEDED =
  "This backup was made with another passphrase. Enter the passphrase it was made with to import it.";
export const WRONG_BACKUP_PASSPHRASE = "That is not the passphrase this backup was made with. Nothing was imported.";

// The full backup's notice: its success, and after it any documents the answer names as held
// without their files (after this mark).
export const BACKUP_SAVED = "Backup saved successfully!";
export const DOCUMENTS_WITHOUT_FILES = "These documents are in it without their files:";
const DOCUMENTS_LEFT_OUT = `. ${DOCUMENTS_WITHOUT_FILES}`;

export function backupSavedNotice(answer: string): string {
  const at = answer.indexOf(DOCUMENTS_LEFT_OUT);
  return at < 0 ? BACKUP_SAVED : `Backup saved. ${answer.slice(at + 2)}`;
}

// What follows the import's count sentence when the answer names problems.
export const IMPORT_ERRORS_MARK = " Errors: ";

export function importNotice(result: ImportResult): string {
  const sentence = `Imported ${result.imported} trust(s) successfully.`;
  return result.errors.length > 0 ? `${sentence}${IMPORT_ERRORS_MARK}${result.errors.join(", ")}` : sentence;
}

export function isFailureText(text: string): boolean {
  return text.includes("failed") || text.includes("Failed");
}

export const AUDIT_ROWS_SHOWN = 50;

export function matchesAuditFilter(entry: AuditLog, filter: string): boolean {
  if (filter === "") return true;
  const needle = filter.toLowerCase();
  return [entry.action, entry.entity_type, entry.details].some((t) => (t ?? "").toLowerCase().includes(needle));
}

export function visibleAuditEntries(entries: readonly AuditLog[], filter: string): AuditLog[] {
  return entries.filter((e) => matchesAuditFilter(e, filter)).slice(0, AUDIT_ROWS_SHOWN);
}

const BADGE_BY_ACTION: Readonly<Record<string, string>> = {
  unlock_success: "bg-green-100 text-green-800 dark:bg-green-900/40 dark:text-green-300",
  unlock_failed: "bg-red-100 text-red-800 dark:bg-red-900/40 dark:text-red-300",
  passphrase_change: "bg-yellow-100 text-yellow-800 dark:bg-yellow-900/40 dark:text-yellow-300",
  export: "bg-blue-100 text-blue-800 dark:bg-blue-900/40 dark:text-blue-300",
};
const GREY_BADGE = "bg-gray-100 text-gray-800 dark:bg-gray-700 dark:text-gray-300";

export function actionBadgeClass(action: string): string {
  return ownEntry(BADGE_BY_ACTION, action) ?? GREY_BADGE;
}
