// Creates one amendment of a trust and opens it in the editor.
import { useState, type FormEvent } from "react";
import { useNavigate, useParams } from "react-router";
import { buttonClass } from "../../components/Button";
import { createAmendment } from "../../bridge/amendments";
import { DateField, isUnfinishedDay } from "../../components/DateField";
import { Modal, type ModalIcon } from "../../components/Modal";

const fieldClass =
  "w-full rounded-lg border border-gray-300 px-3 py-2 text-gray-900 dark:border-gray-600 dark:bg-gray-700 dark:text-white";
const labelClass = "mb-1 block text-sm font-medium text-gray-700 dark:text-gray-300";

export default function NewAmendmentForm() {
  const { trustId = "" } = useParams();
  const navigate = useNavigate();
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [effectiveDate, setEffectiveDate] = useState("");
  const [creating, setCreating] = useState(false);
  const [dialog, setDialog] = useState<{ open: boolean; message: string; icon: ModalIcon }>({
    open: false,
    message: "",
    icon: "info",
  });

  const blank = name.trim() === "";
  const unfinishedDate = isUnfinishedDay(effectiveDate);
  // A disabled Create says what it waits for.
  const waitingFor = blank
    ? "Enter a name to create the amendment."
    : unfinishedDate
      ? "Type the effective date as a whole date, or leave it empty."
      : null;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (waitingFor !== null || creating) return;
    setCreating(true);
    try {
      const created = await createAmendment({
        trustId,
        name,
        description: description === "" ? null : description,
        effectiveDate: effectiveDate === "" ? null : effectiveDate,
      });
      navigate(`/trust/${trustId}/amendments/${created.id}`);
    } catch (e) {
      console.error("Failed to create amendment:", e);
      setDialog({ open: true, message: "Failed to create amendment", icon: "error" });
    } finally {
      setCreating(false);
    }
  };

  return (
    <div data-screen="new-amendment" className="mx-auto max-w-2xl">
      <h2 className="mb-6 text-2xl font-bold text-gray-900 dark:text-white">Create Amendment</h2>
      <form onSubmit={(e) => void submit(e)} className="space-y-4 rounded-lg bg-white p-6 shadow dark:bg-gray-800">
        <label className="block">
          <span className={labelClass}>Name *</span>
          <input
            type="text"
            name="name"
            required
            value={name}
            onChange={(e) => setName(e.target.value)}
            placeholder="e.g., First Amendment 2026"
            className={fieldClass}
          />
        </label>
        <label className="block">
          <span className={labelClass}>Description</span>
          <textarea
            name="description"
            rows={3}
            value={description}
            onChange={(e) => setDescription(e.target.value)}
            placeholder="Describe the purpose of this amendment"
            className={fieldClass}
          />
        </label>
        <div>
          <label htmlFor="amendment-effective-date" className={labelClass}>
            Effective Date
          </label>
          <DateField
            id="amendment-effective-date"
            name="effectiveDate"
            value={effectiveDate}
            onValue={setEffectiveDate}
            className={fieldClass}
          />
        </div>
        <div className="flex gap-3">
          <button
            type="submit"
            disabled={creating || waitingFor !== null}
            aria-describedby={waitingFor !== null ? "amendment-waiting" : undefined}
            className={buttonClass("primary", "md", "font-medium disabled:cursor-not-allowed disabled:opacity-50")}
          >
            {creating ? "Creating..." : "Create Amendment"}
          </button>
          <button
            type="button"
            onClick={() => navigate(`/trust/${trustId}/amendments`)}
            className="rounded-lg border border-gray-300 px-4 py-2 text-gray-700 hover:bg-gray-100 dark:border-gray-600 dark:text-gray-300 dark:hover:bg-gray-700"
          >
            Cancel
          </button>
        </div>
        <p id="amendment-waiting" className="waiting-for min-h-5 text-sm text-gray-600 dark:text-gray-300">
          {waitingFor}
        </p>
      </form>
      <Modal
        isOpen={dialog.open}
        onClose={() => setDialog((d) => ({ ...d, open: false }))}
        title="Error"
        message={dialog.message}
        icon={dialog.icon}
      />
    </div>
  );
}
