import { describe, expect, it } from "vitest";
import type { AuditLog } from "../../bridge";
import {
  actionBadgeClass,
  BACKUP_SAVED,
  backupSavedNotice,
  importNotice,
  isFailureText,
  matchesAuditFilter,
  newPassphraseProblem,
  PASSPHRASE_MISMATCH,
  PASSPHRASE_RULE,
  visibleAuditEntries,
} from "./settingsText";
import { parseImportResult } from "../../bridge/backups";
import { utcDateText } from "../../lib/format";

describe("newPassphraseProblem", () => {
  it.each([
    ["short", "other", PASSPHRASE_MISMATCH],
    ["Good-pass1", "Good-pass2", PASSPHRASE_MISMATCH],
    ["abc1!", "abc1!", PASSPHRASE_RULE],
    ["abcdefgh!", "abcdefgh!", PASSPHRASE_RULE],
    ["abcdefg12", "abcdefg12", PASSPHRASE_RULE],
    ["abcdefg 1", "abcdefg 1", null],
    ["abcdéfgh1", "abcdéfgh1", null],
    ["Good-pass1", "Good-pass1", null],
  ])("%j / %j", (passphrase, confirmation, expected) => {
    expect(newPassphraseProblem(passphrase, confirmation)).toBe(expected);
  });
});

describe("backup texts", () => {
  it("dates file names by the UTC day", () => {
    expect(utcDateText(new Date("2026-03-01T23:30:00-05:00"))).toBe("2026-03-02");
  });

  it.each([
    ['{"imported": 2, "errors": []}', "Imported 2 trust(s) successfully."],
    [
      '{"imported": 0, "errors": ["Missing \'trust\' in trust data"]}',
      "Imported 0 trust(s) successfully. Errors: Missing 'trust' in trust data",
    ],
    ['{"imported": 1, "errors": ["a", "b"]}', "Imported 1 trust(s) successfully. Errors: a, b"],
  ])("the import's notice of %s", (answer, notice) => {
    expect(importNotice(parseImportResult(answer))).toBe(notice);
  });

  it.each([
    ["Backup saved to: /home/u/b.json", BACKUP_SAVED],
    // A path may itself hold the mark's words; only the answer's own mark after it counts.
    ["Backup saved to: /home/u/These documents/b.json", BACKUP_SAVED],
    [
      "Backup saved to: /b.json. These documents are in it without their files: 'will.pdf' (the file is missing); 'x' (its path is a symbolic link)",
      "Backup saved. These documents are in it without their files: 'will.pdf' (the file is missing); 'x' (its path is a symbolic link)",
    ],
  ])("the export's notice of %j", (answer, notice) => {
    expect(backupSavedNotice(answer)).toBe(notice);
  });

  it("an answer that is no object fails the import", () => {
    expect(() => parseImportResult("[]")).toThrow();
    expect(() => parseImportResult("not json")).toThrow();
  });

  it.each([
    ["Export failed: disk full", true],
    ["Failed to write", true],
    ["Unencrypted backup saved successfully!", false],
  ])("%j is a failure: %s", (text, failed) => expect(isFailureText(text)).toBe(failed));
});

describe("audit log", () => {
  const entry = (n: number, over: Partial<AuditLog> = {}): AuditLog => ({
    id: `id-${n}`,
    trust_id: "trust-secret",
    action: "update",
    entity_type: "grantor",
    entity_id: "entity-secret",
    details: `Updated grantor ${n}`,
    timestamp: "2026-01-01T00:00:00+00:00",
    ...over,
  });

  it("matches action, entity type and details in any case, never the ids", () => {
    const e = entry(1, { action: "export", entity_type: "terms_pdf", details: "Exported terms PDF: /tmp/a.pdf" });
    expect(["", "EXPORT", "Terms_PDF", "a.pdf"].map((f) => matchesAuditFilter(e, f))).toEqual([true, true, true, true]);
    expect(["trust-secret", "entity-secret"].map((f) => matchesAuditFilter(e, f))).toEqual([false, false]);
  });

  it("shows the first 50 matches in the order received", () => {
    const entries = Array.from({ length: 80 }, (_, n) => entry(n, n % 30 === 0 ? { action: "restore" } : {}));
    expect(visibleAuditEntries(entries, "")).toHaveLength(50);
    expect(visibleAuditEntries(entries, "")[0].id).toBe("id-0");
    expect(visibleAuditEntries(entries, "RESTORE").map((e) => e.id)).toEqual(["id-0", "id-30", "id-60"]);
  });

  it.each([
    ["unlock_success", "green"],
    ["unlock_failed", "red"],
    ["passphrase_change", "yellow"],
    ["export", "blue"],
    ["create", "gray"],
    ["constructor", "gray"],
  ])("the badge of %s is %s", (action, colour) => {
    expect(actionBadgeClass(action)).toContain(`bg-${colour}-100`);
  });
});
