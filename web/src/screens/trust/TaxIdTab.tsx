// The trust's tax identification number (an EIN or an SSN), masked unless revealed, and the
// trust's effective date. The commands live in `useTaxId`.
import { DateField, isUnfinishedDay } from "../../components/DateField";
import { Button } from "../../components/Button";
import { ErrorBanner } from "../../components/formParts";
import { detectTaxIdType } from "../../lib/format";
import { maskValue } from "./entityValues";
import { RevealButton } from "./entityCardParts";
import { TaxIdForm } from "./TaxIdForm";
import { useTaxId, type TaxIdState } from "./useTaxId";

export { TAX_ID_START, type TaxIdState } from "./useTaxId";

const cardClass = "bg-white dark:bg-gray-800 rounded-lg border border-gray-200 dark:border-gray-700 p-4";

type Props = {
  trustId: string;
  effectiveDate: string | null | undefined;
  value: string | null;
  setValue: (value: string | null) => void;
  state: TaxIdState;
  update: (patch: Partial<TaxIdState>) => void;
  pageError: string | null;
  // Null clears the form's error: its save went through.
  setPageError: (text: string | null) => void;
};

export default function TaxIdTab({
  trustId,
  effectiveDate,
  value,
  setValue,
  state,
  update,
  pageError,
  setPageError,
}: Props) {
  const { revealed, editing } = state;
  const taxId = useTaxId({ trustId, state, update, setValue, setPageError });

  const startEditing = () =>
    update({ revealed: false, input: "", idType: detectTaxIdType(value ?? ""), message: null, editing: true });

  const storedDay = effectiveDate ? effectiveDate.split("T")[0] : "";

  return (
    <div className="space-y-4">
      <ErrorBanner error={pageError} />
      <div className={`tax-id-card ${cardClass}`}>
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
            <Button onClick={startEditing}>{value !== null ? "Edit" : "Add Tax ID"}</Button>
          </div>
        ) : (
          <TaxIdForm
            state={state}
            update={update}
            onSave={() => void taxId.save()}
            onClear={() => void taxId.clear()}
          />
        )}
      </div>
      <div className={`effective-date-card ${cardClass}`}>
        <h3 id="effective-date-heading" className="text-lg font-semibold text-gray-900 dark:text-white">
          Effective Date
        </h3>
        <p className="text-sm text-gray-500 dark:text-gray-400 mb-3">
          The date this trust becomes effective. Used in generated documents.
        </p>
        <div className="max-w-xs">
          <DateField
            name="trust_effective_date"
            ariaLabelledBy="effective-date-heading"
            value={storedDay}
            // Stored once it is a whole day or emptied, not at every key.
            onValue={(day) => {
              if (!isUnfinishedDay(day)) void taxId.changeEffectiveDate(day);
            }}
            className="px-3 py-2 border border-gray-300 rounded-lg dark:bg-gray-700 dark:border-gray-600 dark:text-white"
          />
        </div>
      </div>
    </div>
  );
}
