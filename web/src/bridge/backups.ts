// The full backup, its import and the unencrypted backup.
import { z } from "zod";
import { callCommand } from "./index";
import { command, readJsonText } from "./checked";
import type { CommandArgs } from "./commands";

export const exportFullBackup = command("export_full_backup", z.string());
export const exportUnencryptedBackup = command("export_unencrypted_backup", z.string());

export type ImportResult = { imported: number; errors: string[] };

// A count or an error list that is missing or of another type reads as none.
const importResultReply = z.object({
  imported: z.unknown().transform((v) => (typeof v === "number" ? v : 0)),
  errors: z.unknown().transform((v) => (Array.isArray(v) ? v.map((e) => String(e)) : [])),
});

export function parseImportResult(text: unknown): ImportResult {
  return readJsonText("import_full_backup", importResultReply, text);
}

export async function importFullBackup(args: CommandArgs<"import_full_backup">): Promise<ImportResult> {
  return parseImportResult(await callCommand("import_full_backup", args));
}
