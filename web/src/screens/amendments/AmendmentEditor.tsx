// One amendment: its status, description and effective date, its clauses with promotion to the
// template catalogue, and its signatures. Whether a clause is part of the terms is switched in
// the trust's clause configuration; this screen shows the flag.
import { useState } from "react";
import { useNavigate, useParams } from "react-router";
import { Modal, type ModalIcon } from "../../components/Modal";
import ScreenLoading from "../../components/layout/ScreenLoading";
import { STATUS_OPTIONS } from "./amendmentDetail";
import { AmendmentClauses, AmendmentSignatures, boxClass, selectClass } from "./amendmentParts";
import { useAmendment } from "./useAmendment";

export default function AmendmentEditor() {
  const { trustId = "", amendmentId = "" } = useParams();
  const navigate = useNavigate();
  const data = useAmendment(amendmentId);
  const { amendment } = data;
  const [dialog, setDialog] = useState<{ open: boolean; message: string; icon: ModalIcon }>({
    open: false,
    message: "",
    icon: "info",
  });

  const promote = async (clauseId: string) => {
    if (await data.promote(clauseId))
      setDialog({ open: true, message: "Clause promoted to global templates", icon: "success" });
  };

  if (data.loading) return <ScreenLoading screen="amendment-editor" />;

  return (
    <div data-screen="amendment-editor" className="mx-auto max-w-4xl space-y-6">
      <div className="flex items-center justify-between gap-4">
        <h2 className="amendment-title min-w-0 break-words text-2xl font-bold text-gray-900 dark:text-white">
          {amendment?.name ?? ""}
        </h2>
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
            onChange={(e) => void data.changeStatus(e.target.value)}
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
          <p className="effective-date text-gray-700 dark:text-gray-300">
            {amendment?.effective_date ? amendment.effective_date : "Not set"}
          </p>
        </div>
      </div>

      {amendment?.description && (
        <div className="rounded-lg bg-gray-50 p-5 dark:bg-gray-800/60">
          <h3 className="mb-2 font-semibold text-gray-900 dark:text-white">Description</h3>
          <p className="whitespace-pre-wrap break-words text-gray-700 dark:text-gray-300">{amendment.description}</p>
        </div>
      )}

      <AmendmentClauses
        clauses={data.clauses}
        onPromote={(id) => void promote(id)}
        onAdd={(text, stored) => void data.addClause(text, stored)}
      />
      <AmendmentSignatures signatures={data.signatures} onAdd={(s, stored) => void data.addSignature(s, stored)} />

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
