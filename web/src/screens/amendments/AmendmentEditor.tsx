// One amendment: its status, description and effective date, its clauses with promotion to the
// template catalogue, and its signatures. Whether a clause is part of the terms is switched in
// the trust's clause configuration; this screen shows the flag.
import { useCallback, useEffect, useState } from "react";
import { useNavigate, useParams } from "react-router";
import { callCommand, type Amendment, type AmendmentClause, type AmendmentSignature } from "../../bridge";
import { Modal, type ModalIcon } from "../../components/Modal";
import { utcDateText } from "../settings/settingsText";
import { parseAmendmentDetail, signatureFacts, SIGNER_TYPE_OPTIONS, STATUS_OPTIONS } from "./amendmentDetail";
import ScreenLoading from "../../components/layout/ScreenLoading";

const fieldClass =
  "w-full rounded-lg border border-gray-300 px-3 py-2 text-gray-900 dark:border-gray-600 dark:bg-gray-700 dark:text-white";
// The window draws drop-downs with its own light face, so their text stays dark in both themes.
const selectClass = "w-full rounded-lg border border-gray-300 bg-white px-3 py-2 text-gray-900 dark:border-gray-600";
const boxClass = "rounded-lg bg-white p-5 shadow dark:bg-gray-800";

export default function AmendmentEditor() {
  const { trustId = "", amendmentId = "" } = useParams();
  const navigate = useNavigate();
  const [amendment, setAmendment] = useState<Amendment | null>(null);
  const [clauses, setClauses] = useState<AmendmentClause[]>([]);
  const [signatures, setSignatures] = useState<AmendmentSignature[]>([]);
  const [loading, setLoading] = useState(true);
  const [clauseText, setClauseText] = useState("");
  const [signerName, setSignerName] = useState("");
  const [signerType, setSignerType] = useState("grantor");
  const [signedDate, setSignedDate] = useState(() => utcDateText());
  const [notes, setNotes] = useState("");
  const [collapsed, setCollapsed] = useState(false);
  const [dialog, setDialog] = useState<{ open: boolean; message: string; icon: ModalIcon }>({ open: false, message: "", icon: "info" });

  const load = useCallback(async () => {
    try {
      const detail = parseAmendmentDetail(await callCommand("get_amendment_detail", { amendmentId }));
      setAmendment(detail.amendment);
      setClauses(detail.clauses);
      setSignatures(detail.signatures);
    } catch (e) {
      console.error("Failed to load amendment:", e);
    } finally {
      setLoading(false);
    }
  }, [amendmentId]);

  useEffect(() => {
    setLoading(true);
    void load();
  }, [load]);

  const changeStatus = async (status: string) => {
    try {
      await callCommand("update_amendment_status", { amendmentId, status });
      setAmendment((a) => (a ? { ...a, status } : a));
    } catch (e) {
      console.error("Failed to update status:", e);
    }
  };

  const addClause = async () => {
    if (clauseText.trim() === "") return;
    try {
      await callCommand("add_amendment_clause", {
        amendmentId,
        clauseId: "",
        action: "add",
        originalText: null,
        newText: clauseText,
        isIncludedInTerms: false,
      });
      setClauseText("");
      await load();
    } catch (e) {
      console.error("Failed to add clause:", e);
    }
  };

  const addSignature = async () => {
    if (signerName.trim() === "") return;
    try {
      await callCommand("add_amendment_signature", {
        amendmentId,
        signerName,
        signerType,
        signedDate,
        notes: notes === "" ? null : notes,
      });
      setSignerName("");
      setNotes("");
      await load();
    } catch (e) {
      console.error("Failed to add signature:", e);
    }
  };

  const promote = async (clauseId: string) => {
    try {
      await callCommand("promote_amendment_clause_to_global", { clauseId });
      setDialog({ open: true, message: "Clause promoted to global templates", icon: "success" });
    } catch (e) {
      console.error("Failed to promote clause:", e);
    }
  };

  if (loading) return <ScreenLoading screen="amendment-editor" />;

  return (
    <div data-screen="amendment-editor" className="mx-auto max-w-4xl space-y-6">
      <div className="flex items-center justify-between gap-4">
        <h2 className="amendment-title min-w-0 break-words text-2xl font-bold text-gray-900 dark:text-white">{amendment?.name ?? ""}</h2>
        <button
          type="button"
          onClick={() => navigate(`/trust/${trustId}/amendments`)}
          className="shrink-0 rounded border border-gray-300 px-3 py-1 text-sm text-gray-700 hover:bg-gray-100 dark:border-gray-600 dark:text-gray-300 dark:hover:bg-gray-700"
        >
          Back
        </button>
      </div>

      <div className="grid grid-cols-2 gap-4">
        <div className={boxClass}>
          <h3 className="mb-2 font-semibold text-gray-900 dark:text-white">Status</h3>
          <select
            aria-label="Status"
            name="status"
            value={amendment?.status ?? STATUS_OPTIONS[0].value}
            onChange={(e) => void changeStatus(e.target.value)}
            className={selectClass}
          >
            {STATUS_OPTIONS.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
        </div>
        <div className={boxClass}>
          <h3 className="mb-2 font-semibold text-gray-900 dark:text-white">Effective Date</h3>
          <p className="effective-date text-gray-700 dark:text-gray-300">{amendment?.effective_date ? amendment.effective_date : "Not set"}</p>
        </div>
      </div>

      {amendment?.description && (
        <div className="rounded-lg bg-gray-50 p-5 dark:bg-gray-800/60">
          <h3 className="mb-2 font-semibold text-gray-900 dark:text-white">Description</h3>
          <p className="whitespace-pre-wrap break-words text-gray-700 dark:text-gray-300">{amendment.description}</p>
        </div>
      )}

      <div className={boxClass}>
        <button type="button" onClick={() => setCollapsed((c) => !c)} className="clauses-header flex w-full items-center justify-between text-left">
          <h3 className="font-semibold text-gray-900 dark:text-white">Amendment Clauses ({clauses.length})</h3>
          <span className="text-gray-500 dark:text-gray-400">{collapsed ? "▶" : "▼"}</span>
        </button>
        {!collapsed && (
          <div className="mt-4 space-y-4">
            {clauses.map((c) => (
              <div key={c.id} className="amendment-clause border-l-4 border-blue-500 pl-4">
                <div className="mb-1 flex items-center gap-2">
                  <span className="text-xs text-gray-500 dark:text-gray-400">New Clause</span>
                  {c.is_included_in_terms && (
                    <span className="included-badge rounded bg-green-100 px-2 py-0.5 text-xs text-green-800 dark:bg-green-900/40 dark:text-green-300">
                      Included in Terms
                    </span>
                  )}
                </div>
                <p className="clause-text whitespace-pre-wrap break-words text-gray-800 dark:text-gray-200">{c.new_text}</p>
                <button
                  type="button"
                  onClick={() => void promote(c.id)}
                  className="mt-2 rounded bg-amber-700 px-2 py-1 text-xs text-white hover:bg-amber-800"
                >
                  Promote to Global
                </button>
              </div>
            ))}
            <div className="border-t border-gray-200 pt-4 dark:border-gray-700">
              <h4 className="mb-2 font-medium text-gray-900 dark:text-white">Add New Clause</h4>
              <textarea
                name="clauseText"
                rows={3}
                value={clauseText}
                onChange={(e) => setClauseText(e.target.value)}
                placeholder="Enter new clause text"
                className={fieldClass}
              />
              <button type="button" onClick={() => void addClause()} className="mt-2 rounded-lg bg-blue-600 px-4 py-2 text-white hover:bg-blue-700">
                Add Clause
              </button>
            </div>
          </div>
        )}
      </div>

      <div className={boxClass}>
        <h3 className="mb-4 font-semibold text-gray-900 dark:text-white">Signatures</h3>
        <div className="divide-y divide-gray-200 dark:divide-gray-700">
          {signatures.map((s) => (
            <div key={s.id} className="amendment-signature py-2">
              <div className="signer-name break-words font-medium text-gray-900 dark:text-white">{s.signer_name}</div>
              <div className="signature-facts break-words text-sm text-gray-500 dark:text-gray-400">{signatureFacts(s)}</div>
            </div>
          ))}
        </div>
        <div className="mt-4 border-t border-gray-200 pt-4 dark:border-gray-700">
          <h4 className="mb-2 font-medium text-gray-900 dark:text-white">Add Signature</h4>
          <div className="grid grid-cols-2 gap-3">
            <input
              type="text"
              name="signerName"
              value={signerName}
              onChange={(e) => setSignerName(e.target.value)}
              placeholder="Signer name"
              aria-label="Signer name"
              className={fieldClass}
            />
            <select aria-label="Signer type" name="signerType" value={signerType} onChange={(e) => setSignerType(e.target.value)} className={selectClass}>
              {SIGNER_TYPE_OPTIONS.map((o) => (
                <option key={o.value} value={o.value}>
                  {o.label}
                </option>
              ))}
            </select>
            <input type="date" name="signedDate" aria-label="Signed date" value={signedDate} onChange={(e) => setSignedDate(e.target.value)} className={fieldClass} />
            <input
              type="text"
              name="notes"
              value={notes}
              onChange={(e) => setNotes(e.target.value)}
              placeholder="Notes (optional)"
              aria-label="Notes"
              className={fieldClass}
            />
          </div>
          <button type="button" onClick={() => void addSignature()} className="mt-3 rounded-lg bg-green-700 px-4 py-2 text-white hover:bg-green-800">
            Add Signature
          </button>
        </div>
      </div>

      <Modal
        isOpen={dialog.open}
        onClose={() => setDialog((d) => ({ ...d, open: false }))}
        title={dialog.icon === "success" ? "Success" : "Error"}
        message={dialog.message}
        icon={dialog.icon}
      />
    </div>
  );
}
