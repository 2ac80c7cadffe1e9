// Amendments with their clauses and signatures. The list and the detail arrive as JSON text.
import { z } from "zod";
import { command, jsonCommand, none, shaped } from "./checked";
import { amendmentClauseReply, amendmentReply, amendmentSignatureReply } from "./records.schema";
import type { Amendment, AmendmentClause, AmendmentSignature } from "./records";

export type AmendmentDetail = {
  amendment: Amendment | null;
  clauses: AmendmentClause[];
  signatures: AmendmentSignature[];
};

export const createAmendment = command("create_amendment", amendmentReply);
export const getAmendments = jsonCommand("get_amendments", z.array(amendmentReply));

// An amendment that is gone reads as none; lists that are not lists read as empty.
const listOr = <T extends z.ZodTypeAny>(item: T) => z.preprocess((v) => (Array.isArray(v) ? v : []), z.array(item));
export const getAmendmentDetail = jsonCommand(
  "get_amendment_detail",
  shaped<AmendmentDetail>(
    z.object({
      amendment: amendmentReply.nullish().transform((a) => a ?? null),
      clauses: listOr(amendmentClauseReply),
      signatures: listOr(amendmentSignatureReply),
    }),
  ),
);

export const addAmendmentClause = command("add_amendment_clause", amendmentClauseReply);
export const addAmendmentSignature = command("add_amendment_signature", amendmentSignatureReply);
export const updateAmendmentStatus = command("update_amendment_status", none);
export const deleteAmendment = command("delete_amendment", none);
export const getAmendmentCount = command("get_amendment_count", z.number());
export const promoteAmendmentClauseToGlobal = command("promote_amendment_clause_to_global", none);
