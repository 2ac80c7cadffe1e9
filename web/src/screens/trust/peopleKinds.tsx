// The five tabs of people: one set of person fields and the fields of each kind.
import { formatPhoneNumber } from "../../lib/format";
import {
  beneficiarySchema,
  grantorSchema,
  representativeSchema,
  trusteeSchema,
  trustProtectorSchema,
} from "../../lib/validation";
import { TRUSTEE_ROLES } from "../../lib/options";
import { defineKind, type EntityRecord, type FieldsProps } from "./entityKind";
import { fieldNumber, text, textOrAbsent, textOrNull, zeroAsNull } from "./entityValues";
import { Field, InputField, SelectField, StateSelect, TextAreaField } from "../../components/formParts";

type PersonValues = {
  name: string;
  email: string;
  phone: string;
  address: string;
  city: string;
  state: string;
  zip: string;
  relationship: string;
  percentage: string;
  is_primary: boolean;
  conditions: string;
  role: string;
  compensation: string;
  successor_for: string;
  authority: string;
  powers: string;
};

const PERSON_DEFAULTS: PersonValues = {
  name: "",
  email: "",
  phone: "",
  address: "",
  city: "",
  state: "",
  zip: "",
  relationship: "",
  percentage: "0",
  is_primary: true,
  conditions: "",
  role: "primary",
  compensation: "",
  successor_for: "",
  authority: "",
  powers: "",
};

function personValidation(v: PersonValues): Record<string, unknown> {
  return {
    name: v.name,
    email: textOrAbsent(v.email),
    phone: textOrAbsent(v.phone),
    address: textOrAbsent(v.address),
    city: textOrAbsent(v.city),
    state: textOrAbsent(v.state),
    zip: textOrAbsent(v.zip),
  };
}

function personData(v: PersonValues): Record<string, unknown> {
  return {
    name: v.name,
    email: textOrNull(v.email),
    phone: textOrNull(v.phone),
    address: textOrNull(v.address),
    city: textOrNull(v.city),
    state: textOrNull(v.state),
    zip: textOrNull(v.zip),
  };
}

function loadPerson(record: EntityRecord): PersonValues {
  const stored = (key: string) => text(record, key);
  return {
    name: stored("name"),
    email: stored("email"),
    phone: stored("phone"),
    address: stored("address"),
    city: stored("city"),
    state: stored("state"),
    zip: stored("zip"),
    relationship: stored("relationship"),
    compensation: stored("compensation"),
    successor_for: stored("successor_for"),
    conditions: stored("conditions"),
    authority: stored("authority"),
    powers: stored("powers"),
    role: stored("role") || "primary",
    percentage: String(typeof record.percentage === "number" ? record.percentage : 0),
    is_primary: record.is_primary !== false,
  };
}

function PersonFields({ values, change, messages }: FieldsProps<PersonValues>) {
  const set = (key: keyof PersonValues) => (value: string) => change({ [key]: value }, [key]);
  return (
    <>
      <InputField
        label="Name *"
        name="name"
        value={values.name}
        onValue={set("name")}
        message={messages.name}
        placeholder="Full name"
      />
      <div className="grid grid-cols-1 md:grid-cols-2 gap-4">
        <InputField
          label="Email"
          name="email"
          type="email"
          value={values.email}
          onValue={set("email")}
          message={messages.email}
          placeholder="name@example.com"
        />
        <InputField
          label="Phone"
          name="phone"
          type="tel"
          maxLength={15}
          value={values.phone}
          onValue={(typed) => set("phone")(formatPhoneNumber(typed))}
          message={messages.phone}
          placeholder="(555) 123-4567"
        />
      </div>
      <InputField
        label="Address"
        name="address"
        value={values.address}
        onValue={set("address")}
        message={messages.address}
        placeholder="Street address"
      />
      <div className="grid grid-cols-1 md:grid-cols-3 gap-4">
        <InputField label="City" name="city" value={values.city} onValue={set("city")} message={messages.city} />
        <Field label="State" message={messages.state}>
          <StateSelect
            value={values.state}
            onChange={set("state")}
            emptyLabel="Select state"
            hasMessage={!!messages.state}
            ariaLabel="State"
          />
        </Field>
        <InputField label="ZIP" name="zip" value={values.zip} onValue={set("zip")} message={messages.zip} />
      </div>
    </>
  );
}

function Clipped({ children }: { children: string }) {
  return <span className="truncate block">{children}</span>;
}

const personBase = {
  checkOnUpdate: true,
  contactBlock: true,
  defaults: () => ({ ...PERSON_DEFAULTS }),
  keyFieldFilled: (v: PersonValues) => v.name !== "",
  createName: (v: PersonValues) => v.name,
  load: loadPerson,
};

export const grantorKind = defineKind<PersonValues>({
  ...personBase,
  tab: "grantors",
  addWord: "grantor",
  schema: grantorSchema,
  validationObject: (v) => ({ ...personValidation(v), conditions: textOrAbsent(v.conditions) }),
  addData: personData,
  // The form has no field for a grantor's conditions: the loaded value goes back unchanged.
  updateData: (v) => ({ ...personData(v), conditions: textOrNull(v.conditions) }),
  Fields: (props) => <PersonFields {...props} />,
});

function trusteeData(v: PersonValues): Record<string, unknown> {
  return {
    ...personData(v),
    role: v.role,
    compensation: textOrNull(v.compensation),
    successor_for: textOrNull(v.successor_for),
  };
}

export const trusteeKind = defineKind<PersonValues>({
  ...personBase,
  tab: "trustees",
  addWord: "trustee",
  schema: trusteeSchema,
  validationObject: (v) => ({
    ...personValidation(v),
    role: v.role,
    compensation: textOrAbsent(v.compensation),
    successor_for: textOrAbsent(v.successor_for),
  }),
  addData: trusteeData,
  updateData: trusteeData,
  linesAfterContact: (record) => {
    const role = text(record, "role");
    if (role === "") return null;
    const compensation = text(record, "compensation");
    return (
      <p className="text-sm text-gray-500 dark:text-gray-400 mt-2">
        Role: {role.replace("_", " ")}
        {compensation !== "" && ` | Compensation: ${compensation}`}
      </p>
    );
  },
  Fields: (props) => {
    const { values, change, messages, ctx } = props;
    const primaries = ctx.lists.trustees.filter((t) => t.role === "primary" && t.id !== ctx.editTargetId);
    return (
      <>
        <PersonFields {...props} />
        <SelectField
          label="Role"
          name="role"
          value={values.role}
          onValue={(role) => change({ role }, ["role"])}
          message={messages.role}
          options={TRUSTEE_ROLES}
        />
        <TextAreaField
          label="Compensation"
          name="compensation"
          value={values.compensation}
          onValue={(compensation) => change({ compensation }, ["compensation"])}
          message={messages.compensation}
          placeholder="e.g., Reasonable compensation per state law, or $X per year..."
        />
        {values.role === "successor" && (
          <SelectField
            label="Succeeds (Primary Trustee)"
            name="successor_for"
            value={values.successor_for}
            onValue={(successor_for) => change({ successor_for }, ["successor_for"])}
            message={messages.successor_for}
            emptyLabel="-- Select primary trustee --"
            options={primaries.map((t) => ({ value: t.id, label: text(t, "name") }))}
          />
        )}
      </>
    );
  },
});

function beneficiaryData(v: PersonValues): Record<string, unknown> {
  return {
    ...personData(v),
    relationship: textOrNull(v.relationship),
    percentage: fieldNumber(v.percentage),
    is_primary: v.is_primary,
    // Kept and sent while the box is ticked and the field hidden.
    conditions: textOrNull(v.conditions),
  };
}

export const beneficiaryKind = defineKind<PersonValues>({
  ...personBase,
  tab: "beneficiaries",
  addWord: "Beneficiary",
  schema: beneficiarySchema,
  validationObject: (v) => ({
    ...personValidation(v),
    relationship: textOrAbsent(v.relationship),
    percentage: zeroAsNull(fieldNumber(v.percentage)),
    is_primary: v.is_primary,
    conditions: textOrAbsent(v.conditions),
  }),
  addData: beneficiaryData,
  updateData: beneficiaryData,
  linesAfterContact: (record) => {
    const conditions = text(record, "conditions");
    return (
      <div className="flex items-center gap-2 mt-2 min-w-0 text-sm">
        {record.is_primary !== false ? (
          <span className="px-2 py-0.5 text-xs rounded bg-blue-100 text-blue-800 dark:bg-blue-900/40 dark:text-blue-300 shrink-0">
            Primary
          </span>
        ) : (
          <span className="px-2 py-0.5 text-xs rounded bg-yellow-100 text-yellow-800 dark:bg-yellow-900/40 dark:text-yellow-300 shrink-0">
            Contingent
          </span>
        )}
        {conditions !== "" && <span className="text-gray-500 dark:text-gray-400 truncate min-w-0">{conditions}</span>}
      </div>
    );
  },
  Fields: (props) => {
    const { values, change, messages } = props;
    return (
      <>
        <PersonFields {...props} />
        <div className="flex items-center gap-2">
          <input
            id="is-primary"
            type="checkbox"
            checked={values.is_primary}
            onChange={(e) => change({ is_primary: e.target.checked }, ["is_primary"])}
          />
          <label htmlFor="is-primary" className="text-sm text-gray-700 dark:text-gray-300">
            Primary Beneficiary <span className="text-gray-500 dark:text-gray-400">(uncheck for contingent)</span>
          </label>
        </div>
        <div className="grid grid-cols-1 md:grid-cols-2 gap-4">
          <InputField
            label="Relationship"
            name="relationship"
            value={values.relationship}
            onValue={(relationship) => change({ relationship }, ["relationship"])}
            message={messages.relationship}
            placeholder="e.g., Spouse, Child"
          />
          <InputField
            label="Percentage"
            name="percentage"
            type="number"
            min={0}
            max={100}
            value={values.percentage}
            onValue={(percentage) => change({ percentage }, ["percentage"])}
            message={messages.percentage}
          />
        </div>
        {!values.is_primary && (
          <TextAreaField
            label="Conditions (contingent)"
            name="conditions"
            value={values.conditions}
            onValue={(conditions) => change({ conditions }, ["conditions"])}
            message={messages.conditions}
            placeholder="e.g., Upon reaching age 25, or surviving the grantor..."
          />
        )}
      </>
    );
  },
});

function representativeData(v: PersonValues): Record<string, unknown> {
  return { ...personData(v), authority: textOrNull(v.authority) };
}

export const representativeKind = defineKind<PersonValues>({
  ...personBase,
  tab: "representatives",
  addWord: "representative",
  schema: representativeSchema,
  validationObject: (v) => ({ ...personValidation(v), authority: textOrAbsent(v.authority) }),
  addData: representativeData,
  updateData: representativeData,
  linesAfterContact: (record) => {
    const authority = text(record, "authority");
    return authority === "" ? null : (
      <p className="text-sm text-gray-600 dark:text-gray-300 mt-2 min-w-0">
        <Clipped>{`Authority: ${authority}`}</Clipped>
      </p>
    );
  },
  Fields: (props) => (
    <>
      <PersonFields {...props} />
      <TextAreaField
        label="Authority / Powers"
        name="authority"
        value={props.values.authority}
        onValue={(authority) => props.change({ authority }, ["authority"])}
        message={props.messages.authority}
        markOnly
        placeholder="e.g., Sign documents, manage assets, make distributions..."
      />
    </>
  ),
});

function protectorData(v: PersonValues): Record<string, unknown> {
  return { ...personData(v), powers: textOrNull(v.powers), conditions: textOrNull(v.conditions) };
}

export const trustProtectorKind = defineKind<PersonValues>({
  ...personBase,
  tab: "trust_protectors",
  addWord: "trust_protector",
  schema: trustProtectorSchema,
  validationObject: (v) => ({
    ...personValidation(v),
    powers: textOrAbsent(v.powers),
    conditions: textOrAbsent(v.conditions),
  }),
  addData: protectorData,
  updateData: protectorData,
  linesAfterContact: (record) => {
    const powers = text(record, "powers");
    const conditions = text(record, "conditions");
    return (
      <div className="text-sm text-gray-600 dark:text-gray-300 mt-2 min-w-0">
        {powers !== "" && <Clipped>{`Powers: ${powers}`}</Clipped>}
        {conditions !== "" && <Clipped>{`Conditions: ${conditions}`}</Clipped>}
      </div>
    );
  },
  Fields: (props) => (
    <>
      <PersonFields {...props} />
      {/* Neither field shows a message. */}
      <TextAreaField
        label="Powers"
        name="powers"
        value={props.values.powers}
        onValue={(powers) => props.change({ powers }, ["powers"])}
        placeholder="e.g., Remove trustees, veto distributions, amend terms..."
      />
      <TextAreaField
        label="Conditions"
        name="conditions"
        value={props.values.conditions}
        onValue={(conditions) => props.change({ conditions }, ["conditions"])}
        placeholder="e.g., Powers activate only after grantor's incapacity..."
      />
    </>
  ),
});
