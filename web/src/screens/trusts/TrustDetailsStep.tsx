// Step 1 of the create-trust wizard: the trust's name, type, governing state, effective date and
// tax identifier.
import type { ReactNode } from "react";
import { InputField, SelectField } from "../../components/formParts";
import { formatTaxId } from "../../lib/format";
import { STATE_OPTIONS, TRUST_TYPE_OPTIONS } from "../../lib/options";
import type { Details } from "./wizardData";

function Label({ children, note }: { children: ReactNode; note?: string }) {
  return (
    <span className="mb-1 block text-sm font-medium text-gray-700 dark:text-gray-300">
      {children}
      {note && <span className="ml-1 text-xs font-normal text-gray-500 dark:text-gray-400">{note}</span>}
    </span>
  );
}

export function TrustDetailsStep({
  details,
  update,
  taxIdError,
}: {
  details: Details;
  update: (patch: Partial<Details>) => void;
  taxIdError?: string;
}) {
  const ein = details.taxIdType === "ein";
  return (
    <div className="space-y-5">
      <InputField
        label="Trust Name"
        name="trustName"
        value={details.name}
        onValue={(name) => update({ name })}
        placeholder="e.g., Smith Family Trust"
      />
      <div>
        <Label>Trust Type</Label>
        <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
          {TRUST_TYPE_OPTIONS.map((o) => (
            <button
              type="button"
              key={o.value}
              data-type={o.value}
              onClick={() => update({ type: o.value })}
              className={`type-tile rounded-lg border p-3 text-left ${
                details.type === o.value
                  ? "border-blue-500 bg-blue-50 ring-2 ring-blue-500 dark:bg-blue-900/30"
                  : "border-gray-200 hover:border-gray-300 dark:border-gray-700"
              }`}
            >
              <div className="font-medium text-gray-900 dark:text-white">{o.label}</div>
              <div className="text-xs text-gray-600 dark:text-gray-400">{o.description}</div>
            </button>
          ))}
        </div>
      </div>
      <SelectField
        label="Governing State"
        name="governingState"
        value={details.state}
        onValue={(state) => update({ state })}
        options={STATE_OPTIONS}
        emptyLabel="Select a state"
      />
      <InputField
        label={
          <>
            Effective Date <span className="ml-1 text-xs font-normal text-gray-500 dark:text-gray-400">(optional)</span>
          </>
        }
        name="effectiveDate"
        type="date"
        value={details.effectiveDate}
        onValue={(effectiveDate) => update({ effectiveDate })}
      />
      <div>
        <Label note="(optional)">Tax Identification Number</Label>
        <div className="mb-2 flex gap-6 text-sm text-gray-700 dark:text-gray-300">
          <label className="flex items-center gap-2">
            <input
              type="radio"
              name="wizardTaxIdType"
              value="ein"
              checked={ein}
              onChange={() => update({ taxIdType: "ein", taxId: "" })}
            />
            EIN (XX-XXXXXXX)
          </label>
          <label className="flex items-center gap-2">
            <input
              type="radio"
              name="wizardTaxIdType"
              value="ssn"
              checked={!ein}
              onChange={() => update({ taxIdType: "ssn", taxId: "" })}
            />
            SSN (XXX-XX-XXXX)
          </label>
        </div>
        <InputField
          name="taxId"
          value={details.taxId}
          maxLength={ein ? 10 : 11}
          placeholder={ein ? "12-3456789" : "123-45-6789"}
          onValue={(text) => update({ taxId: formatTaxId(details.taxIdType, text) })}
          message={taxIdError}
          ariaLabel="Tax Identification Number"
        />
        <p className="mt-1 text-xs text-gray-500 dark:text-gray-400">Used for Certificate of Trust generation</p>
      </div>
    </div>
  );
}
