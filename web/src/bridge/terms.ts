// A trust's terms: their text and assembly, the clause configuration, the template catalogue,
// the amendment clauses shown in the clause editor, transfer wording and the exports.
import { z } from "zod";
import { parseStoredClauseConfig } from "../lib/terms";
import { callCommand } from "./index";
import { command, flag, jsonCommand, none, num, shaped, text } from "./checked";
import { templateReply } from "./records.schema";
import type { CommandArgs, ClauseConfig } from "./index";

export const getTemplates = command("get_templates", z.array(templateReply));
export const generateTerms = command("generate_terms_command", z.string());
export const generateTermsPreview = command("generate_terms_preview_command", z.string());
// True when the stored terms hold hand edits that the clauses no longer match.
export const termsHaveHandEdits = command("terms_have_hand_edits", z.boolean());
// The terms assembled from the clauses, stored in place of the stored ones; the stored text.
export const rebuildTrustTerms = command("rebuild_trust_terms", z.string());
export const updateTrustTerms = command("update_trust_terms", none);
export const updateTrustTermsNotarized = command("update_trust_terms_notarized", none);
export const generateTransferWording = command("generate_transfer_wording", z.string());

const clauseConfigReply = shaped<ClauseConfig>(
  z.object({ clause_id: z.string(), category: text, is_included: flag, custom_text: text, order: num }).passthrough(),
);

// The stored list, or an empty one when the trust has none; a list that cannot be read rejects
// with the reason, so the editor never replaces what it could not read.
export async function getClauseConfigs(args: CommandArgs<"get_trust_clause_configs">): Promise<ClauseConfig[]> {
  const list = parseStoredClauseConfig(await callCommand("get_trust_clause_configs", args));
  const checked = z.array(clauseConfigReply).safeParse(list);
  if (!checked.success) throw new Error("The stored clause configuration holds an entry that is not a clause");
  return checked.data;
}

const saveClauseConfigText = command("save_trust_clause_configs", none);

// The list is stored as JSON text.
export function saveClauseConfigs(trustId: string, list: ClauseConfig[]): Promise<null | undefined> {
  return saveClauseConfigText({ trustId, clauses: JSON.stringify(list) });
}

export type TermsAmendmentClause = {
  id: string;
  amendment_name?: string | null;
  new_text?: string | null;
  is_included_in_terms: boolean;
};

const termsAmendmentClause = z
  .object({ id: z.string(), amendment_name: text, new_text: text, is_included_in_terms: z.boolean() })
  .passthrough();

// Anything but a list reads as no amendment clauses.
export const getAmendmentClausesForTerms = jsonCommand(
  "get_amendment_clauses_for_terms",
  shaped<TermsAmendmentClause[]>(z.preprocess((v) => (Array.isArray(v) ? v : []), z.array(termsAmendmentClause))),
);
export const toggleAmendmentClauseInTerms = command("toggle_amendment_clause_in_terms", none);

export const exportTermsPdf = command("export_terms_pdf", z.string());
export const exportTermsDocx = command("export_terms_docx", z.string());
export const exportTermsJsonToFile = command("export_terms_json_to_file", z.string());
export const exportCertificatePdf = command("export_certificate_pdf", z.string());
