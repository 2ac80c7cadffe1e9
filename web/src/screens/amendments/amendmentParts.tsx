// The parts of the amendment screen: its clauses with the form for a new one, and its
// signatures with the form for a new one.
import { useState } from "react";
import type { AmendmentClause, AmendmentSignature } from "../../bridge";
import { Button, buttonClass } from "../../components/Button";
import { DateField, isUnfinishedDay } from "../../components/DateField";
import { utcDateText } from "../../lib/format";
import { signatureFacts, SIGNER_TYPE_OPTIONS } from "./amendmentDetail";
import type { NewSignature } from "./useAmendment";

export const fieldClass =
  "w-full rounded-lg border border-gray-300 px-3 py-2 text-gray-900 dark:border-gray-600 dark:bg-gray-700 dark:text-white";
// The window draws drop-downs with its own light face, so their text stays dark in both themes.
export const selectClass =
  "w-full rounded-lg border border-gray-300 bg-white px-3 py-2 text-gray-900 dark:border-gray-600";
export const boxClass = "rounded-lg bg-white p-5 shadow dark:bg-gray-800";
const headingClass = "font-semibold text-gray-900 dark:text-white";
const formHeadingClass = "mb-2 font-medium text-gray-900 dark:text-white";

type ClausesProps = {
  clauses: AmendmentClause[];
  onPromote: (clauseId: string) => void;
  onAdd: (text: string, onStored: () => void) => void;
};

export function AmendmentClauses({ clauses, onPromote, onAdd }: ClausesProps) {
  const [collapsed, setCollapsed] = useState(false);
  const [text, setText] = useState("");
  const add = () => {
    if (text.trim() !== "") onAdd(text, () => setText(""));
  };
  return (
    <div className={boxClass}>
      <button
        type="button"
        onClick={() => setCollapsed((c) => !c)}
        className="clauses-header flex w-full items-center justify-between text-left"
      >
        <h3 className={headingClass}>Amendment Clauses ({clauses.length})</h3>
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
              <p className="clause-text whitespace-pre-wrap break-words text-gray-800 dark:text-gray-200">
                {c.new_text}
              </p>
              <button
                type="button"
                onClick={() => onPromote(c.id)}
                className={buttonClass("caution", "bare", "mt-2 rounded px-2 py-1 text-xs")}
              >
                Promote to Global
              </button>
            </div>
          ))}
          <div className="border-t border-gray-200 pt-4 dark:border-gray-700">
            <h4 className={formHeadingClass}>Add New Clause</h4>
            <textarea
              name="clauseText"
              rows={3}
              value={text}
              onChange={(e) => setText(e.target.value)}
              placeholder="Enter new clause text"
              className={fieldClass}
            />
            <Button onClick={add} className="mt-2">
              Add Clause
            </Button>
          </div>
        </div>
      )}
    </div>
  );
}

type SignaturesProps = {
  signatures: AmendmentSignature[];
  onAdd: (signature: NewSignature, onStored: () => void) => void;
};

export function AmendmentSignatures({ signatures, onAdd }: SignaturesProps) {
  const [signature, setSignature] = useState<NewSignature>(() => ({
    signerName: "",
    signerType: "grantor",
    signedDate: utcDateText(),
    notes: "",
  }));
  const set = (patch: Partial<NewSignature>) => setSignature((s) => ({ ...s, ...patch }));
  const unfinishedDate = isUnfinishedDay(signature.signedDate);
  const add = () => {
    if (signature.signerName.trim() !== "" && !unfinishedDate)
      onAdd(signature, () => set({ signerName: "", notes: "" }));
  };
  return (
    <div className={boxClass}>
      <h3 className={`mb-4 ${headingClass}`}>Signatures</h3>
      <div className="divide-y divide-gray-200 dark:divide-gray-700">
        {signatures.map((s) => (
          <div key={s.id} className="amendment-signature py-2">
            <div className="signer-name break-words font-medium text-gray-900 dark:text-white">{s.signer_name}</div>
            <div className="signature-facts break-words text-sm text-gray-500 dark:text-gray-400">
              {signatureFacts(s)}
            </div>
          </div>
        ))}
      </div>
      <div className="mt-4 border-t border-gray-200 pt-4 dark:border-gray-700">
        <h4 className={formHeadingClass}>Add Signature</h4>
        <div className="grid grid-cols-2 gap-3">
          <input
            type="text"
            name="signerName"
            value={signature.signerName}
            onChange={(e) => set({ signerName: e.target.value })}
            placeholder="Signer name"
            aria-label="Signer name"
            className={fieldClass}
          />
          <select
            aria-label="Signer type"
            name="signerType"
            value={signature.signerType}
            onChange={(e) => set({ signerType: e.target.value })}
            className={selectClass}
          >
            {SIGNER_TYPE_OPTIONS.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
          <DateField
            name="signedDate"
            ariaLabel="Signed date"
            value={signature.signedDate}
            onValue={(signedDate) => set({ signedDate })}
            className={fieldClass}
          />
          <input
            type="text"
            name="notes"
            value={signature.notes}
            onChange={(e) => set({ notes: e.target.value })}
            placeholder="Notes (optional)"
            aria-label="Notes"
            className={fieldClass}
          />
        </div>
        <div className="mt-3 flex items-center gap-3">
          <Button
            tone="confirm"
            onClick={add}
            disabled={unfinishedDate}
            aria-describedby={unfinishedDate ? "signature-waiting" : undefined}
            className="disabled:cursor-not-allowed disabled:opacity-50"
          >
            Add Signature
          </Button>
          {unfinishedDate && (
            <p id="signature-waiting" className="waiting-for text-sm text-gray-600 dark:text-gray-300">
              Add Signature waits for the date as a whole date, or an empty field.
            </p>
          )}
        </div>
      </div>
    </div>
  );
}
