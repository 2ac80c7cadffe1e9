// The tax tab's entry form: the identifier's type, the identifier formatted as typed, and its
// message.
import { Button } from "../../components/Button";
import { formatTaxId } from "../../lib/format";
import type { TaxIdState } from "./useTaxId";

const ID_TYPES = [
  ["ein", "EIN (XX-XXXXXXX)"],
  ["ssn", "SSN (XXX-XX-XXXX)"],
] as const;

type FormProps = {
  state: TaxIdState;
  update: (patch: Partial<TaxIdState>) => void;
  onSave: () => void;
  onClear: () => void;
};

export function TaxIdForm({ state, update, onSave, onClear }: FormProps) {
  const { idType, input, message, saving } = state;
  return (
    <div className="space-y-3">
      <div>
        <span className="block text-sm font-medium text-gray-700 dark:text-gray-300 mb-1">ID Type</span>
        <div className="flex gap-4">
          {ID_TYPES.map(([type, label]) => (
            <label key={type} className="flex items-center gap-1 text-sm text-gray-700 dark:text-gray-300">
              <input
                type="radio"
                name="taxIdType"
                value={type}
                checked={idType === type}
                onChange={() => update({ idType: type, input: "", message: null })}
              />
              {label}
            </label>
          ))}
        </div>
      </div>
      <div>
        <label className="block text-sm font-medium text-gray-700 dark:text-gray-300 mb-1" htmlFor="tax-id-input">
          Tax ID
        </label>
        <input
          id="tax-id-input"
          type="text"
          value={input}
          maxLength={idType === "ein" ? 10 : 11}
          placeholder={idType === "ein" ? "12-3456789" : "123-45-6789"}
          onChange={(e) => update({ message: null, input: formatTaxId(idType, e.target.value) })}
          className={`w-full px-3 py-2 rounded-lg font-mono ${
            message ? "border border-red-500 ring-1 ring-red-500" : "border border-gray-300 dark:border-gray-600"
          } bg-white dark:bg-gray-700 dark:text-white`}
        />
        {/* The message's line is kept, so Save under it stays where it is. */}
        <div className="min-h-5 pt-1">
          {message && <p className="text-xs text-red-600 dark:text-red-400">{message}</p>}
        </div>
      </div>
      <div className="flex gap-2">
        <Button onClick={onSave} disabled={saving || input.trim() === ""} className="disabled:opacity-50">
          {saving ? "Saving..." : "Save"}
        </Button>
        <Button tone="danger" onClick={onClear} disabled={saving} className="disabled:opacity-50">
          Clear
        </Button>
        <Button tone="secondary" onClick={() => update({ revealed: false, editing: false, input: "", message: null })}>
          Cancel
        </Button>
      </div>
    </div>
  );
}
