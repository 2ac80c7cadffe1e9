// The three-step path to a new trust: its details and tax identifier, its first parties (the
// trust and parties are created when step 2 is left), then its clauses in the terms editor.
import { useRef, useState, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { buttonClass } from "../../components/Button";
import { clearTrustTaxId, setTrustTaxId, updateTrust } from "../../bridge/trusts";
import type { EntityType, Trust } from "../../bridge";
import { Modal } from "../../components/Modal";
import { formatPhoneNumber, formatTaxId, type TaxIdType } from "../../lib/format";
import { STATE_OPTIONS, TRUST_TYPE_OPTIONS, TRUSTEE_ROLES } from "../../lib/options";
import { taxIdSchema, validationProblems } from "../../lib/validation";
import { errorText, useAppStore } from "../../stores/appStore";
import { TermsTab } from "../../components/terms/TermsTab";
import { InputField, SelectField, StateSelect } from "../../components/formParts";

// `uid` tells rows apart across edits, so a row that has become an entity is known again.
type PartyRow = {
  uid: number;
  name: string;
  email: string;
  phone: string;
  address: string;
  city: string;
  state: string;
  zip: string;
};
type TrusteeRow = PartyRow & { role: string };
type BeneficiaryRow = PartyRow & { percentage: number };

const EMPTY_PARTY: Omit<PartyRow, "uid"> = {
  name: "",
  email: "",
  phone: "",
  address: "",
  city: "",
  state: "",
  zip: "",
};
let lastRowUid = 0;
const emptyParty = (): PartyRow => ({ ...EMPTY_PARTY, uid: ++lastRowUid });

type Parties = {
  grantors: PartyRow[];
  trustees: TrusteeRow[];
  beneficiaries: BeneficiaryRow[];
  protectors: PartyRow[];
};

const contact = (r: PartyRow) => ({
  email: r.email,
  phone: r.phone,
  address: r.address,
  city: r.city,
  state: r.state,
  zip: r.zip,
});

const STEP_CAPTIONS = ["Type & State", "Add Parties", "Clauses"];

function Progress({ step }: { step: number }) {
  return (
    <div className="wizard-progress mb-6">
      <div className="flex items-center">
        {[1, 2, 3].map((n) => (
          <div key={n} className={`flex items-center ${n < 3 ? "flex-1" : ""}`}>
            <div
              data-step-circle={n}
              className={`flex h-8 w-8 items-center justify-center rounded-full text-sm font-semibold ${
                step >= n ? "bg-blue-600 text-white" : "bg-gray-200 text-gray-600 dark:bg-gray-700 dark:text-gray-300"
              }`}
            >
              {n}
            </div>
            {n < 3 && (
              <div className={`mx-2 h-1 flex-1 rounded ${step > n ? "bg-blue-600" : "bg-gray-200 dark:bg-gray-700"}`} />
            )}
          </div>
        ))}
      </div>
      <div className="mt-2 flex justify-between text-xs text-gray-600 dark:text-gray-400">
        {STEP_CAPTIONS.map((c) => (
          <span key={c}>{c}</span>
        ))}
      </div>
    </div>
  );
}

function Label({ children, note }: { children: ReactNode; note?: string }) {
  return (
    <span className="mb-1 block text-sm font-medium text-gray-700 dark:text-gray-300">
      {children}
      {note && <span className="ml-1 text-xs font-normal text-gray-500 dark:text-gray-400">{note}</span>}
    </span>
  );
}

type Details = {
  name: string;
  type: string;
  state: string;
  effectiveDate: string;
  taxIdType: TaxIdType;
  taxId: string;
};

function TrustDetailsStep({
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

function PartyFields<R extends PartyRow>({
  row,
  change,
  remove,
  namePlaceholder,
  extra,
}: {
  row: R;
  change: (patch: Partial<R>) => void;
  remove: () => void;
  namePlaceholder: string;
  extra?: ReactNode;
}) {
  const set = (patch: Partial<PartyRow>) => change(patch as Partial<R>);
  return (
    <div className="party-row space-y-2 rounded-lg border border-gray-200 p-3 dark:border-gray-700">
      <div className="flex items-center gap-2">
        <div className="flex-1">
          <InputField name="name" value={row.name} placeholder={namePlaceholder} onValue={(name) => set({ name })} />
        </div>
        {extra}
        <button
          type="button"
          title="Remove"
          onClick={remove}
          className="px-2 text-xl leading-none text-red-600 hover:text-red-800 dark:text-red-400"
        >
          ×
        </button>
      </div>
      <div className="grid grid-cols-2 gap-2">
        <InputField
          name="email"
          type="email"
          value={row.email}
          placeholder="Email"
          onValue={(t) => set({ email: t.toLowerCase().trim() })}
        />
        <InputField
          name="phone"
          type="tel"
          maxLength={15}
          value={row.phone}
          placeholder="Phone"
          onValue={(t) => set({ phone: formatPhoneNumber(t) })}
        />
        <div className="col-span-2">
          <InputField
            name="address"
            value={row.address}
            placeholder="Address"
            onValue={(address) => set({ address })}
          />
        </div>
        <InputField name="city" value={row.city} placeholder="City" onValue={(city) => set({ city })} />
        <StateSelect
          value={row.state}
          onChange={(state) => set({ state })}
          emptyLabel="State"
          hasMessage={false}
          ariaLabel="State"
        />
        <InputField name="zip" value={row.zip} placeholder="ZIP" onValue={(zip) => set({ zip })} />
      </div>
    </div>
  );
}

function PartySection<R extends PartyRow>({
  kind,
  heading,
  note,
  addLabel,
  emptyText,
  rows,
  setRows,
  newRow,
  namePlaceholder,
  extra,
}: {
  kind: string;
  heading: string;
  note?: string;
  addLabel: string;
  emptyText: string;
  rows: R[];
  setRows: (rows: R[]) => void;
  newRow: () => R;
  namePlaceholder: string;
  extra?: (row: R, change: (patch: Partial<R>) => void) => ReactNode;
}) {
  return (
    <section className="party-section space-y-2" data-section={kind}>
      <div className="flex items-center justify-between">
        <h3 className="font-semibold text-gray-900 dark:text-white">
          {heading}
          {note && <span className="ml-1 text-xs font-normal text-gray-500 dark:text-gray-400">{note}</span>}
        </h3>
        <button
          type="button"
          onClick={() => setRows([...rows, newRow()])}
          className="text-sm font-medium text-blue-600 hover:text-blue-800 dark:text-blue-400"
        >
          {addLabel}
        </button>
      </div>
      {rows.length === 0 && <p className="text-sm text-gray-500 dark:text-gray-400">{emptyText}</p>}
      {rows.map((row, i) => {
        const change = (patch: Partial<R>) => setRows(rows.map((r, j) => (j === i ? { ...r, ...patch } : r)));
        return (
          <PartyFields
            key={row.uid}
            row={row}
            change={change}
            remove={() => setRows(rows.filter((_, j) => j !== i))}
            namePlaceholder={namePlaceholder}
            extra={extra?.(row, change)}
          />
        );
      })}
    </section>
  );
}

function PartiesStep({ parties, setParties }: { parties: Parties; setParties: (p: Parties) => void }) {
  const set =
    <K extends keyof Parties>(key: K) =>
    (rows: Parties[K]) =>
      setParties({ ...parties, [key]: rows });
  return (
    <div className="space-y-6">
      <PartySection
        kind="grantor"
        heading="Grantors"
        addLabel="+ Add Grantor"
        emptyText="No grantors added"
        rows={parties.grantors}
        setRows={set("grantors")}
        newRow={emptyParty}
        namePlaceholder="Grantor name"
      />
      <PartySection
        kind="trustee"
        heading="Trustees"
        addLabel="+ Add Trustee"
        emptyText="No trustees added"
        rows={parties.trustees}
        setRows={set("trustees")}
        newRow={() => ({ ...emptyParty(), role: "primary" })}
        namePlaceholder="Trustee name"
        extra={(row, change) => (
          <select
            name="role"
            aria-label="Role"
            value={row.role}
            onChange={(e) => change({ role: e.target.value })}
            className="rounded-lg border border-gray-300 px-2 py-2 text-sm dark:border-gray-600 dark:bg-gray-700 dark:text-white"
          >
            {TRUSTEE_ROLES.map((r) => (
              <option key={r.value} value={r.value}>
                {r.label}
              </option>
            ))}
          </select>
        )}
      />
      <PartySection
        kind="beneficiary"
        heading="Beneficiaries"
        addLabel="+ Add Beneficiary"
        emptyText="No beneficiaries added"
        rows={parties.beneficiaries}
        setRows={set("beneficiaries")}
        newRow={() => ({ ...emptyParty(), percentage: 0 })}
        namePlaceholder="Beneficiary name"
        extra={(row, change) => (
          <input
            name="percentage"
            aria-label="Percentage"
            type="number"
            placeholder="%"
            value={row.percentage}
            onChange={(e) => change({ percentage: e.target.value === "" ? 0 : Number(e.target.value) })}
            className="w-20 rounded-lg border border-gray-300 px-2 py-2 text-sm dark:border-gray-600 dark:bg-gray-700 dark:text-white"
          />
        )}
      />
      <PartySection
        kind="trust_protector"
        heading="Trust Protector"
        note="(optional)"
        addLabel="+ Add Trust Protector"
        emptyText="No trust protectors added"
        rows={parties.protectors}
        setRows={set("protectors")}
        newRow={emptyParty}
        namePlaceholder="Trust protector name"
      />
    </div>
  );
}

function ClausesStep({ trust }: { trust: Trust }) {
  const navigate = useNavigate();
  return (
    <div className="space-y-4">
      <p className="rounded-lg bg-blue-50 p-3 text-sm text-blue-800 dark:bg-blue-900/30 dark:text-blue-200">
        Customize the clauses that will be included in your trust document, then save and complete.
      </p>
      <TermsTab trustId={trust.id} showSections={{ documentEditor: true }} />
      <button type="button" onClick={() => navigate("/trusts")} className={buttonClass("confirm", "md", "font-medium")}>
        Save &amp; Complete Trust
      </button>
    </div>
  );
}

export default function CreateTrustWizard() {
  const navigate = useNavigate();
  const [step, setStep] = useState(1);
  const [details, setDetails] = useState<Details>({
    name: "",
    type: "",
    state: "",
    effectiveDate: "",
    taxIdType: "ein",
    taxId: "",
  });
  const [parties, setParties] = useState<Parties>({ grantors: [], trustees: [], beneficiaries: [], protectors: [] });
  const [creating, setCreating] = useState(false);
  const [created, setCreated] = useState<Trust | null>(null);
  const [error, setError] = useState({ open: false, message: "" });
  // An unfinished identifier is reported when step 1 is left rather than dropped unseen later.
  const [taxIdError, setTaxIdError] = useState<string | undefined>(undefined);

  const updateDetails = (patch: Partial<Details>) => {
    setDetails((d) => ({ ...d, ...patch }));
    if ("taxId" in patch || "taxIdType" in patch) setTaxIdError(undefined);
  };

  const leaveDetails = () => {
    if (details.taxId !== "") {
      const problems = validationProblems(taxIdSchema, { type: details.taxIdType, value: details.taxId });
      if (problems.length > 0) {
        setTaxIdError(problems[0].message);
        return;
      }
    }
    setStep(2);
  };

  // What the first "Next" of step 2 created: the trust, and for each party row sent the entity it
  // became with the data sent. A later "Next" (after "Back") brings these up to date instead of
  // creating a second trust with a second set of parties.
  const createdRows = useRef(new Map<number, { type: EntityType; id: string; sent: string }>());

  const saveTaxId = async (trust: Trust) => {
    if (details.taxId === "") {
      if (created !== null) {
        try {
          await clearTrustTaxId({ trustId: trust.id });
        } catch (e) {
          console.error("Failed to save tax ID:", errorText(e));
        }
      }
      return;
    }
    const problems = validationProblems(taxIdSchema, { type: details.taxIdType, value: details.taxId });
    if (problems.length > 0) {
      console.error("Tax ID validation failed:", problems);
      return;
    }
    try {
      await setTrustTaxId({ trustId: trust.id, taxId: details.taxId });
    } catch (e) {
      console.error("Failed to save tax ID:", errorText(e));
    }
  };

  const saveParties = async (trust: Trust) => {
    const rows: [PartyRow, EntityType, string, unknown][] = [
      ...parties.grantors.map((r): [PartyRow, EntityType, string, unknown] => [r, "grantor", r.name, contact(r)]),
      ...parties.trustees.map((r): [PartyRow, EntityType, string, unknown] => [
        r,
        "trustee",
        r.name,
        { role: r.role, ...contact(r) },
      ]),
      ...parties.beneficiaries.map((r): [PartyRow, EntityType, string, unknown] => [
        r,
        "beneficiary",
        r.name,
        { percentage: r.percentage, ...contact(r), is_primary: true },
      ]),
      ...parties.protectors.map((r): [PartyRow, EntityType, string, unknown] => [
        r,
        "trust_protector",
        r.name,
        contact(r),
      ]),
    ];
    const store = useAppStore.getState();
    const known = createdRows.current;
    try {
      // Rows removed after they were created take their entities with them, and so do rows whose
      // name has been emptied (a row without a name makes no party).
      const kept = new Set(rows.filter(([, , name]) => name !== "").map(([row]) => row.uid));
      for (const [uid, entity] of [...known]) {
        if (kept.has(uid)) continue;
        await store.deleteEntity(entity.type, entity.id, trust.id);
        known.delete(uid);
      }
      for (const [row, type, name, data] of rows) {
        const entity = known.get(row.uid);
        const sent = JSON.stringify({ name, data });
        if (entity !== undefined) {
          if (entity.sent === sent) continue;
          await store.updateEntity(type, entity.id, trust.id, { name, ...(data as object) });
          known.set(row.uid, { ...entity, sent });
          continue;
        }
        if (name === "") continue;
        const id = await store.createEntity(type, trust.id, name, data);
        known.set(row.uid, { type, id, sent });
      }
    } catch (e) {
      console.error("Failed to create some entities:", errorText(e));
    }
  };

  const create = async () => {
    setCreating(true);
    try {
      let trust: Trust;
      try {
        if (created === null) {
          trust = await useAppStore
            .getState()
            .createTrust(
              details.name,
              details.type,
              details.state,
              details.effectiveDate === "" ? undefined : details.effectiveDate,
            );
        } else {
          trust = await updateTrust({
            id: created.id,
            name: details.name,
            trustType: details.type,
            state: details.state,
            // An emptied date is stored empty; one never given stays unset.
            effectiveDate: details.effectiveDate === "" && !created.effective_date ? null : details.effectiveDate,
            isDraft: null,
          });
          useAppStore.setState((s) => ({ trusts: s.trusts.map((t) => (t.id === trust.id ? trust : t)) }));
        }
      } catch (e) {
        console.error("Failed to create trust:", errorText(e));
        setError({ open: true, message: `Failed to create trust: ${errorText(e)}` });
        return;
      }
      await saveTaxId(trust);
      setCreated(trust);
      await saveParties(trust);
      setStep(3);
    } finally {
      setCreating(false);
    }
  };

  const canNext = !creating && (step === 2 || (details.name !== "" && details.type !== "" && details.state !== ""));

  return (
    <div className="create-trust-wizard mx-auto max-w-3xl" data-screen="create-trust">
      <Progress step={step} />
      <div className="rounded-lg bg-white p-6 shadow dark:bg-gray-800">
        {step === 1 && <TrustDetailsStep details={details} update={updateDetails} taxIdError={taxIdError} />}
        {step === 2 && <PartiesStep parties={parties} setParties={setParties} />}
        {step === 3 && created && <ClausesStep trust={created} />}
        <div className="mt-6 flex items-center justify-between border-t border-gray-200 pt-4 dark:border-gray-700">
          {step === 1 ? (
            <button
              type="button"
              onClick={() => navigate("/trusts")}
              className="rounded-lg bg-gray-200 px-4 py-2 text-sm font-medium text-gray-800 hover:bg-gray-300 dark:bg-gray-700 dark:text-gray-100"
            >
              Cancel
            </button>
          ) : (
            <button
              type="button"
              onClick={() => setStep(step - 1)}
              className="rounded-lg bg-gray-200 px-4 py-2 text-sm font-medium text-gray-800 hover:bg-gray-300 dark:bg-gray-700 dark:text-gray-100"
            >
              Back
            </button>
          )}
          {step < 3 ? (
            <button
              type="button"
              disabled={!canNext}
              onClick={() => (step === 1 ? leaveDetails() : void create())}
              className={buttonClass("primary", "md", "text-sm font-medium disabled:opacity-50")}
            >
              {creating ? "Creating..." : "Next"}
            </button>
          ) : (
            <p className="text-sm text-gray-500 dark:text-gray-400">
              Trust created. Use "Save &amp; Complete Trust" button above to finish.
            </p>
          )}
        </div>
      </div>
      <Modal
        isOpen={error.open}
        onClose={() => setError((e) => ({ ...e, open: false }))}
        title="Error"
        message={error.message}
        icon="error"
      />
    </div>
  );
}
