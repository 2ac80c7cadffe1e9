// Step 2 of the create-trust wizard: the rows of the trust's first grantors, trustees,
// beneficiaries and trust protectors. Tab goes through a row's fields before its Remove button;
// a row that holds what the user typed can be brought back with Undo once removed.
import { useRef, useState, type ReactNode } from "react";
import { InputField, StateSelect, numberTyped } from "../../components/formParts";
import { formatPhoneNumber } from "../../lib/format";
import { TRUSTEE_ROLES } from "../../lib/options";
import { emptyParty, rowHoldsEntries, type Parties, type PartyRow } from "./wizardData";

function PartyFields<R extends PartyRow>({
  row,
  change,
  remove,
  namePlaceholder,
  noun,
  extra,
}: {
  row: R;
  change: (patch: Partial<R>) => void;
  remove: () => void;
  namePlaceholder: string;
  noun: string;
  extra?: ReactNode;
}) {
  const set = (patch: Partial<PartyRow>) => change(patch as Partial<R>);
  return (
    <div className="party-row space-y-2 rounded-lg border border-gray-200 p-3 dark:border-gray-700">
      <div className="flex items-center gap-2">
        <div className="flex-1">
          <InputField
            keepMessageSpace={false}
            name="name"
            value={row.name}
            placeholder={namePlaceholder}
            onValue={(name) => set({ name })}
          />
        </div>
        {extra}
      </div>
      <div className="grid grid-cols-2 gap-2">
        <InputField
          keepMessageSpace={false}
          name="email"
          type="email"
          value={row.email}
          placeholder="Email"
          onValue={(t) => set({ email: t.toLowerCase().trim() })}
        />
        <InputField
          keepMessageSpace={false}
          name="phone"
          type="tel"
          maxLength={15}
          value={row.phone}
          placeholder="Phone"
          onValue={(t) => set({ phone: formatPhoneNumber(t) })}
        />
        <div className="col-span-2">
          <InputField
            keepMessageSpace={false}
            name="address"
            value={row.address}
            placeholder="Address"
            onValue={(address) => set({ address })}
          />
        </div>
        <InputField
          keepMessageSpace={false}
          name="city"
          value={row.city}
          placeholder="City"
          onValue={(city) => set({ city })}
        />
        <StateSelect
          value={row.state}
          onChange={(state) => set({ state })}
          emptyLabel="State"
          hasMessage={false}
          ariaLabel="State"
        />
        <InputField
          keepMessageSpace={false}
          name="zip"
          value={row.zip}
          placeholder="ZIP"
          onValue={(zip) => set({ zip })}
        />
        {/* Last in the row, so Tab reaches it only after every field. */}
        <div className="flex items-center justify-end">
          <button
            type="button"
            title="Remove"
            aria-label={`Remove ${noun}`}
            onClick={remove}
            className="rounded px-2 py-1 text-sm font-medium text-red-700 hover:bg-red-50 hover:text-red-800 dark:text-red-300 dark:hover:bg-red-900/30"
          >
            × Remove
          </button>
        </div>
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
  noun,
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
  // What one row is, for its Remove button and the Undo line: "grantor".
  noun: string;
  extra?: (row: R, change: (patch: Partial<R>) => void) => ReactNode;
}) {
  // The last row removed that held entries, and where it stood; a later removal replaces it.
  const [removed, setRemoved] = useState<{ row: R; index: number } | null>(null);
  const section = useRef<HTMLElement>(null);
  // The button that had the focus goes with its row: the focus goes to Undo, or for a row with
  // nothing in it to the add button.
  const focusAfterRender = (find: (root: HTMLElement) => HTMLElement | null | undefined) =>
    requestAnimationFrame(() => section.current && find(section.current)?.focus());
  const remove = (index: number) => {
    const row = rows[index];
    setRows(rows.filter((_, j) => j !== index));
    const kept = rowHoldsEntries(row, newRow());
    setRemoved(kept ? { row, index } : null);
    focusAfterRender((root) => root.querySelector<HTMLElement>(kept ? ".undo-remove" : ".add-row"));
  };
  const undo = () => {
    if (!removed) return;
    const at = Math.min(removed.index, rows.length);
    setRows([...rows.slice(0, at), removed.row, ...rows.slice(at)]);
    setRemoved(null);
    focusAfterRender((root) => root.querySelectorAll(".party-row")[at]?.querySelector<HTMLElement>("[name='name']"));
  };
  return (
    <section ref={section} className="party-section space-y-2" data-section={kind}>
      <div className="flex items-center justify-between">
        <h3 className="font-semibold text-gray-900 dark:text-white">
          {heading}
          {note && <span className="ml-1 text-xs font-normal text-gray-500 dark:text-gray-400">{note}</span>}
        </h3>
        <button
          type="button"
          onClick={() => setRows([...rows, newRow()])}
          className="add-row text-sm font-medium text-blue-600 hover:text-blue-800 dark:text-blue-400"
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
            remove={() => remove(i)}
            namePlaceholder={namePlaceholder}
            noun={noun}
            extra={extra?.(row, change)}
          />
        );
      })}
      {removed && (
        <div
          role="status"
          className="undo-line flex items-center justify-between gap-2 rounded-lg border border-gray-300 bg-gray-50 px-3 py-2 text-sm text-gray-700 dark:border-gray-600 dark:bg-gray-800 dark:text-gray-200"
        >
          <span className="min-w-0 break-words">
            {removed.row.name.trim() === "" ? `A ${noun} row was removed.` : `${removed.row.name} was removed.`}
          </span>
          <button
            type="button"
            onClick={undo}
            className="undo-remove shrink-0 rounded px-2 py-1 font-medium text-blue-700 hover:bg-blue-50 dark:text-blue-300 dark:hover:bg-blue-900/30"
          >
            Undo
          </button>
        </div>
      )}
    </section>
  );
}

export function PartiesStep({ parties, setParties }: { parties: Parties; setParties: (p: Parties) => void }) {
  const set =
    <K extends keyof Parties>(key: K) =>
    (rows: Parties[K]) =>
      setParties({ ...parties, [key]: rows });
  return (
    <div className="space-y-6">
      <PartySection
        kind="grantor"
        noun="grantor"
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
        noun="trustee"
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
        noun="beneficiary"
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
            onChange={(e) => {
              const typed = numberTyped(e.target);
              change({ percentage: typed === "" ? 0 : Number(typed) });
            }}
            className="w-20 rounded-lg border border-gray-300 px-2 py-2 text-sm dark:border-gray-600 dark:bg-gray-700 dark:text-white"
          />
        )}
      />
      <PartySection
        kind="trust_protector"
        noun="trust protector"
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
