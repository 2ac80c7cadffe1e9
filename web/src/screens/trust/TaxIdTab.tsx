// The trust's tax identification number (an EIN or an SSN), masked unless revealed, and the
// trust's effective date.
import { callCommand } from "../../bridge";
import { useAppStore } from "../../stores/appStore";
import { detectTaxIdType, formatTaxId } from "../../lib/format";
import { taxIdSchema } from "../../lib/validation";
import { maskValue } from "./entityValues";
import { ErrorBanner } from "./formParts";
import { RevealButton } from "./EntityTab";
import { errorText } from "./pageState";

export type TaxIdType = "ein" | "ssn";

// Lives with the page, so the reveal choice outlasts a change of tab.
export type TaxIdState = {
  revealed: boolean;
  editing: boolean;
  idType: TaxIdType;
  input: string;
  message: string | null;
  saving: boolean;
};

export const TAX_ID_START: TaxIdState = {
  revealed: false,
  editing: false,
  idType: "ssn",
  input: "",
  message: null,
  saving: false,
};

type Props = {
  trustId: string;
  effectiveDate: string | null | undefined;
  value: string | null;
  setValue: (value: string | null) => void;
  state: TaxIdState;
  update: (patch: Partial<TaxIdState>) => void;
  pageError: string | null;
  setPageError: (text: string) => void;
};

export default function TaxIdTab({ trustId, effectiveDate, value, setValue, state, update, pageError, setPageError }: Props) {
  const { revealed, editing, idType, input, message, saving } = state;

  const startEditing = () =>
    update({
      revealed: false,
      input: "",
      idType: detectTaxIdType(value ?? "") as TaxIdType,
      message: null,
      editing: true,
    });

  const save = async () => {
    const trimmed = input.trim();
    if (!trustId || trimmed === "") return;
    update({ message: null });
    const checked = taxIdSchema.safeParse({ type: idType, value: trimmed });
    if (!checked.success) {
      update({ message: checked.error.issues[0]?.message || "Invalid Tax ID" });
      return;
    }
    update({ saving: true });
    try {
      await callCommand("set_trust_tax_id", { trustId, taxId: trimmed });
      const stored = await callCommand("get_trust_tax_id", { trustId });
      setValue(typeof stored === "string" ? stored : null);
      update({ input: "", editing: false });
    } catch (e) {
      setPageError(errorText(e, ""));
    } finally {
      update({ saving: false });
    }
  };

  const clear = async () => {
    if (!trustId) return;
    update({ saving: true });
    try {
      await callCommand("clear_trust_tax_id", { trustId });
      setValue(null);
      update({ input: "", editing: false });
    } catch (e) {
      setPageError(errorText(e, ""));
    } finally {
      update({ saving: false });
    }
  };

  const changeEffectiveDate = async (day: string) => {
    try {
      await callCommand("update_trust", { id: trustId, effectiveDate: day === "" ? null : day });
      await useAppStore.getState().fetchTrust(trustId);
    } catch (e) {
      setPageError(errorText(e, ""));
    }
  };

  const storedDay = effectiveDate ? effectiveDate.split("T")[0] : "";

  return (
    <div className="space-y-4">
      <ErrorBanner error={pageError} />
      <div className="tax-id-card bg-white dark:bg-gray-800 rounded-lg border border-gray-200 dark:border-gray-700 p-4">
        <h3 className="text-lg font-semibold text-gray-900 dark:text-white">Tax Identification Number</h3>
        <p className="text-sm text-gray-500 dark:text-gray-400 mb-4">
          This is used for Certificate of Trust generation. The value is masked for security.
        </p>
        {!editing ? (
          <div className="space-y-3">
            <div className="tax-id-value text-xl font-mono flex items-center text-gray-900 dark:text-white">
              {value !== null ? (
                <>
                  <span>{revealed ? value : maskValue(value, 4)}</span>
                  <RevealButton revealed={revealed} onToggle={() => update({ revealed: !revealed })} />
                </>
              ) : (
                <span className="text-gray-500 dark:text-gray-400">Not set</span>
              )}
            </div>
            <button
              type="button"
              onClick={startEditing}
              className="px-4 py-2 bg-blue-600 text-white rounded-lg hover:bg-blue-700"
            >
              {value !== null ? "Edit" : "Add Tax ID"}
            </button>
          </div>
        ) : (
          <div className="space-y-3">
            <div>
              <span className="block text-sm font-medium text-gray-700 dark:text-gray-300 mb-1">ID Type</span>
              <div className="flex gap-4">
                {(
                  [
                    ["ein", "EIN (XX-XXXXXXX)"],
                    ["ssn", "SSN (XXX-XX-XXXX)"],
                  ] as const
                ).map(([type, label]) => (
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
                  message ? "border-2 border-red-500" : "border border-gray-300 dark:border-gray-600"
                } bg-white dark:bg-gray-700 dark:text-white`}
              />
              {message && <p className="mt-1 text-xs text-red-600 dark:text-red-400">{message}</p>}
            </div>
            <div className="flex gap-2">
              <button
                type="button"
                onClick={() => void save()}
                disabled={saving || input.trim() === ""}
                className="px-4 py-2 bg-blue-600 text-white rounded-lg hover:bg-blue-700 disabled:opacity-50"
              >
                {saving ? "Saving..." : "Save"}
              </button>
              <button
                type="button"
                onClick={() => void clear()}
                disabled={saving}
                className="px-4 py-2 bg-red-600 text-white rounded-lg hover:bg-red-700 disabled:opacity-50"
              >
                Clear
              </button>
              <button
                type="button"
                onClick={() => update({ revealed: false, editing: false, input: "", message: null })}
                className="px-4 py-2 bg-gray-200 text-gray-800 rounded-lg hover:bg-gray-300 dark:bg-gray-700 dark:text-gray-200"
              >
                Cancel
              </button>
            </div>
          </div>
        )}
      </div>
      <div className="effective-date-card bg-white dark:bg-gray-800 rounded-lg border border-gray-200 dark:border-gray-700 p-4">
        <h3 id="effective-date-heading" className="text-lg font-semibold text-gray-900 dark:text-white">
          Effective Date
        </h3>
        <p className="text-sm text-gray-500 dark:text-gray-400 mb-3">
          The date this trust becomes effective. Used in generated documents.
        </p>
        <input
          type="date"
          name="trust_effective_date"
          aria-labelledby="effective-date-heading"
          value={storedDay}
          onChange={(e) => void changeEffectiveDate(e.target.value)}
          className="px-3 py-2 border border-gray-300 rounded-lg dark:bg-gray-700 dark:border-gray-600 dark:text-white"
        />
      </div>
    </div>
  );
}
