// The assets tab: fields that follow the asset type, the value in cents, the beneficiaries an
// asset goes to, and transfer wording kept in front of the description.

import { buttonClass } from "../../components/Button";
import { generateTransferWording } from "../../bridge/terms";
import { getAssetBeneficiaries, setAssetBeneficiaries } from "../../bridge/trusts";
import { useAppStore } from "../../stores/appStore";
import { ASSET_TYPE_OPTIONS } from "../../lib/options";
import { assetSchema } from "../../lib/validation";
import { defineKind, type EntityRecord, type FieldsProps } from "./entityKind";
import {
  applyEffectiveDate,
  centsToDollars,
  dollarsToCents,
  fieldNumber,
  joinDescription,
  splitDescription,
  text,
  textOrAbsent,
  textOrNull,
  todayUtc,
  zeroAsNull,
} from "./entityValues";
import { DateField, isUnfinishedDay } from "../../components/DateField";
import { Field, InputField, inputClass, SelectField, StateSelect, TextAreaField } from "../../components/formParts";
import { errorText } from "./pageState";

type AssetValues = {
  name: string;
  assetType: string;
  customType: string;
  address: string;
  city: string;
  state: string;
  zip: string;
  institution: string;
  account_number: string;
  value: string;
  checked: string[];
  wording: string;
  effectiveDate: string;
  description: string;
};

// Every offered type but "custom", whose text the user types.
const KNOWN_TYPES = new Set(ASSET_TYPE_OPTIONS.map((o) => o.value).filter((v) => v !== "custom"));
const ACCOUNT_TYPES = new Set(["bank_account", "investment", "insurance"]);

function sentType(v: AssetValues): string {
  if (v.assetType === "custom") return v.customType === "" ? "custom" : v.customType;
  return v.assetType;
}

function assetData(v: AssetValues, typeKey: "type" | "asset_type"): Record<string, unknown> {
  const realEstate = v.assetType === "real_estate";
  return {
    name: v.name,
    [typeKey]: sentType(v),
    value: dollarsToCents(fieldNumber(v.value)),
    address: realEstate ? v.address : null,
    city: realEstate ? v.city : null,
    state: realEstate ? v.state : null,
    zip: realEstate ? v.zip : null,
    institution: textOrNull(v.institution),
    account_number: textOrNull(v.account_number),
    description: joinDescription(v.wording, v.description),
  };
}

function loadAsset(record: EntityRecord): AssetValues {
  const storedType = text(record, "asset_type");
  const known = KNOWN_TYPES.has(storedType);
  const split = splitDescription(text(record, "description"));
  return {
    name: text(record, "name"),
    assetType: known ? storedType : "custom",
    customType: known ? "" : storedType,
    address: text(record, "address"),
    city: text(record, "city"),
    state: text(record, "state"),
    zip: text(record, "zip"),
    institution: text(record, "institution"),
    account_number: text(record, "account_number"),
    value: String(centsToDollars(record.value)),
    checked: [],
    wording: split.wording,
    effectiveDate: split.effectiveDate ?? todayUtc(),
    description: split.description,
  };
}

function AssetFields({ values, change, messages, ctx }: FieldsProps<AssetValues>) {
  const beneficiaries = ctx.lists.beneficiaries;

  const generateWording = async () => {
    try {
      const wording = await generateTransferWording({
        trustId: ctx.trustId,
        assetType: values.assetType,
      });
      change({ wording: String(wording) });
    } catch (e) {
      ctx.setPageError(errorText(e, ""));
    }
  };

  const toggleBeneficiary = (id: string, on: boolean) => {
    const rest = values.checked.filter((c) => c !== id);
    change({ checked: on ? [...rest, id] : rest });
  };

  return (
    <>
      <InputField
        label="Name *"
        name="name"
        value={values.name}
        onValue={(name) => change({ name }, ["name"])}
        message={messages.name}
        placeholder="Full name"
      />
      <SelectField
        label="Asset Type *"
        name="asset_type"
        value={values.assetType}
        onValue={(assetType) => change({ assetType }, ["type"])}
        message={messages.type}
        options={ASSET_TYPE_OPTIONS}
      />
      {values.assetType === "custom" && (
        <InputField
          label="Custom Asset Type *"
          name="custom_type"
          value={values.customType}
          onValue={(customType) => change({ customType }, ["type"])}
          message={messages.type}
          placeholder="e.g., Cryptocurrency, Domain Name, Intellectual Property"
        />
      )}
      {values.assetType === "real_estate" && (
        <>
          <InputField
            label="Property Address"
            name="address"
            value={values.address}
            onValue={(address) => change({ address }, ["location"])}
            message={messages.location}
            placeholder="Street address"
          />
          <div className="grid grid-cols-3 gap-2">
            <input
              type="text"
              name="city"
              value={values.city}
              onChange={(e) => change({ city: e.target.value })}
              placeholder="City"
              className={inputClass(false)}
            />
            <StateSelect
              value={values.state}
              onChange={(state) => change({ state })}
              emptyLabel="State"
              hasMessage={false}
              ariaLabel="State"
            />
            <input
              type="text"
              name="zip"
              value={values.zip}
              onChange={(e) => change({ zip: e.target.value })}
              placeholder="ZIP"
              className={inputClass(false)}
            />
          </div>
        </>
      )}
      {ACCOUNT_TYPES.has(values.assetType) && (
        <div className="grid grid-cols-1 md:grid-cols-2 gap-4">
          <InputField
            label="Institution"
            name="institution"
            value={values.institution}
            onValue={(institution) => change({ institution }, ["institution"])}
            message={messages.institution}
            placeholder="Bank/Firm name"
          />
          <InputField
            label="Account Number"
            name="account_number"
            value={values.account_number}
            onValue={(account_number) => change({ account_number }, ["account_number"])}
            message={messages.account_number}
          />
        </div>
      )}
      <InputField
        label="Value ($)"
        name="value"
        type="number"
        min={0}
        step="any"
        value={values.value}
        onValue={(value) => change({ value }, ["value"])}
        message={messages.value}
      />
      {beneficiaries.length > 0 && (
        <Field label="Allocated To (Beneficiaries)">
          <div className="allocation max-h-40 overflow-y-auto border border-gray-300 dark:border-gray-600 rounded-lg p-2 space-y-1">
            {beneficiaries.map((b) => (
              <label key={b.id} className="flex items-center gap-2 text-sm text-gray-700 dark:text-gray-300">
                <input
                  type="checkbox"
                  value={b.id}
                  checked={values.checked.includes(b.id)}
                  onChange={(e) => toggleBeneficiary(b.id, e.target.checked)}
                />
                <span>
                  {text(b, "name")}
                  {b.is_primary === false ? " (Contingent)" : ""}
                </span>
              </label>
            ))}
          </div>
        </Field>
      )}
      <div className="transfer-wording space-y-2">
        <button
          type="button"
          onClick={() => void generateWording()}
          className={buttonClass("confirm", "bare", "rounded-lg px-3 py-2 text-sm")}
        >
          + Generate Transfer Wording
        </button>
        {values.wording !== "" && (
          <>
            <div className="flex items-center justify-between">
              <span className="text-sm font-medium text-gray-700 dark:text-gray-300">Transfer Wording (Editable)</span>
              <button
                type="button"
                onClick={() => change({ wording: "" })}
                className="px-2 py-0.5 text-xs text-red-600 hover:text-red-800 dark:text-red-400"
              >
                ✕ Clear
              </button>
            </div>
            <div className="flex items-center gap-2 text-xs text-gray-600 dark:text-gray-400">
              <label htmlFor="asset-effective-date">Effective Date</label>
              <DateField
                id="asset-effective-date"
                name="effective_date"
                value={values.effectiveDate}
                onValue={(day) =>
                  // The wording takes a day only once it is whole.
                  change(
                    isUnfinishedDay(day)
                      ? { effectiveDate: day }
                      : { effectiveDate: day, wording: applyEffectiveDate(values.wording, day) },
                  )
                }
                className="px-2 py-1 text-xs border border-gray-300 rounded dark:bg-gray-700 dark:border-gray-600 dark:text-white"
              />
            </div>
            <textarea
              name="wording"
              rows={3}
              value={values.wording}
              onChange={(e) => change({ wording: e.target.value })}
              placeholder="Transfer wording will appear here..."
              className={inputClass(false)}
            />
          </>
        )}
      </div>
      <TextAreaField
        label="Description / Notes"
        name="description"
        value={values.description}
        onValue={(description) => change({ description }, ["description"])}
        message={messages.description}
      />
    </>
  );
}

export const assetKind = defineKind<AssetValues>({
  tab: "assets",
  addWord: "asset",
  schema: assetSchema,
  checkOnUpdate: true,
  contactBlock: true,
  defaults: () => ({
    name: "",
    assetType: "real_estate",
    customType: "",
    address: "",
    city: "",
    state: "",
    zip: "",
    institution: "",
    account_number: "",
    value: "0",
    checked: [],
    wording: "",
    effectiveDate: todayUtc(),
    description: "",
  }),
  keyFieldFilled: (v) => v.name !== "",
  waitsFor: (v) =>
    v.name === ""
      ? "Save waits for a name."
      : isUnfinishedDay(v.effectiveDate)
        ? "Save waits for the Effective Date as a whole date, or an empty field."
        : null,
  validationObject: (v) => ({
    name: v.name,
    type: v.assetType,
    description: textOrAbsent(v.description),
    value: zeroAsNull(fieldNumber(v.value)),
    account_number: textOrAbsent(v.account_number),
    institution: textOrAbsent(v.institution),
    location: textOrAbsent(v.address),
  }),
  createName: (v) => v.name,
  addData: (v) => assetData(v, "type"),
  updateData: (v) => assetData(v, "asset_type"),
  load: loadAsset,
  afterLoad: (record, change) => {
    getAssetBeneficiaries({ assetId: record.id })
      .then((ids) => change({ checked: (ids as string[]).map(String) }))
      .catch(() => {});
  },
  // With nothing checked no call is made, so links stored before stay. The lists were reloaded
  // before the links were written; loading them once more lets the cards' allocation names
  // show the new links.
  afterSave: async (id, v, trustId) => {
    if (v.checked.length === 0) return;
    try {
      await setAssetBeneficiaries({ assetId: id, beneficiaryIds: v.checked });
    } catch (e) {
      console.error("Failed to set asset beneficiaries:", e);
      return;
    }
    await useAppStore.getState().fetchEntities(trustId);
  },
  linesBeforeContact: (record) => {
    const cents = record.value;
    if (typeof cents !== "number" || cents === 0) return null;
    const dollars = (cents / 100).toLocaleString(undefined, { maximumFractionDigits: 3 });
    return <p className="text-sm text-gray-700 dark:text-gray-300">Value: ${dollars}</p>;
  },
  linesAfterContact: (record, ctx) => {
    const names = ctx.allocationNames.get(record.id) ?? text(record, "allocated_to");
    return names === "" ? null : <p className="text-sm text-gray-600 dark:text-gray-300 mt-2">Allocated to: {names}</p>;
  },
  Fields: (props) => <AssetFields {...props} />,
});
