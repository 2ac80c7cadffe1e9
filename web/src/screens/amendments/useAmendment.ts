// The data of one amendment: its detail loaded (and loaded again after each addition), the status
// change, the new clause and signature, and a clause's promotion to the template catalogue.
import { useCallback, useEffect, useState } from "react";
import type { Amendment, AmendmentClause, AmendmentSignature } from "../../bridge";
import {
  addAmendmentClause,
  addAmendmentSignature,
  getAmendmentDetail,
  promoteAmendmentClauseToGlobal,
  updateAmendmentStatus,
} from "../../bridge/amendments";

export type NewSignature = { signerName: string; signerType: string; signedDate: string; notes: string };

export function useAmendment(amendmentId: string) {
  const [amendment, setAmendment] = useState<Amendment | null>(null);
  const [clauses, setClauses] = useState<AmendmentClause[]>([]);
  const [signatures, setSignatures] = useState<AmendmentSignature[]>([]);
  // The amendment whose detail is shown; loading until it is the one asked for.
  const [loadedId, setLoadedId] = useState<string | null>(null);

  // The detail read again; a failure keeps what is shown and is logged.
  const load = useCallback(
    () =>
      getAmendmentDetail({ amendmentId }).then(
        (detail) => {
          setAmendment(detail.amendment);
          setClauses(detail.clauses);
          setSignatures(detail.signatures);
        },
        (e: unknown) => console.error("Failed to load amendment:", e),
      ),
    [amendmentId],
  );

  useEffect(() => {
    void load().then(() => setLoadedId(amendmentId));
  }, [load, amendmentId]);

  const changeStatus = async (status: string) => {
    try {
      await updateAmendmentStatus({ amendmentId, status });
      setAmendment((a) => (a ? { ...a, status } : a));
    } catch (e) {
      console.error("Failed to update status:", e);
    }
  };

  // Each addition calls `onStored` once stored, then reads the detail again.
  const addClause = async (text: string, onStored: () => void) => {
    try {
      await addAmendmentClause({
        amendmentId,
        clauseId: "",
        action: "add",
        originalText: null,
        newText: text,
        isIncludedInTerms: false,
      });
    } catch (e) {
      console.error("Failed to add clause:", e);
      return;
    }
    onStored();
    await load();
  };

  const addSignature = async ({ signerName, signerType, signedDate, notes }: NewSignature, onStored: () => void) => {
    try {
      await addAmendmentSignature({
        amendmentId,
        signerName,
        signerType,
        signedDate,
        notes: notes === "" ? null : notes,
      });
    } catch (e) {
      console.error("Failed to add signature:", e);
      return;
    }
    onStored();
    await load();
  };

  const promote = async (clauseId: string): Promise<boolean> => {
    try {
      await promoteAmendmentClauseToGlobal({ clauseId });
      return true;
    } catch (e) {
      console.error("Failed to promote clause:", e);
      return false;
    }
  };

  return {
    loading: loadedId !== amendmentId,
    amendment,
    clauses,
    signatures,
    changeStatus,
    addClause,
    addSignature,
    promote,
  };
}
