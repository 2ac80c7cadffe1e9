// Labels, inputs and messages of the trust page's entry forms: a field with a message gets a
// thicker red edge and the message in small red text under it, in the line kept for it.
import { useId, type ReactNode } from "react";
import { withoutLeadingZeros } from "../lib/format";
import { STATE_OPTIONS } from "../lib/options";
import { DateField } from "./DateField";
import { Field } from "./Field";

export { Field } from "./Field";

export type FieldMessages = Record<string, string>;

export function inputClass(hasMessage: boolean): string {
  // The thicker red edge is a ring, which takes no room: a message coming moves nothing.
  const border = hasMessage
    ? "border border-red-500 ring-1 ring-red-500"
    : "border border-gray-300 dark:border-gray-600";
  return `w-full px-3 py-2 rounded-lg ${border} bg-white dark:bg-gray-700 dark:text-white`;
}

type InputFieldProps = {
  label?: ReactNode;
  name: string;
  value: string;
  onValue: (value: string) => void;
  message?: string;
  // Draws the red border without the text under the field.
  markOnly?: boolean;
  type?: string;
  placeholder?: string;
  min?: number;
  max?: number;
  step?: string;
  maxLength?: number;
  // The name of a field without a visible label of its own (its placeholder when not given).
  ariaLabel?: string;
  // False for a field that never gets a message of its own, which then keeps no line for one.
  keepMessageSpace?: boolean;
};

// The text of a number field once typed into, without the zero it held before: the field shows
// it too, since the page's value may already equal it as a number and then would not redraw it.
export function numberTyped(field: HTMLInputElement): string {
  const text = withoutLeadingZeros(field.value);
  if (text !== field.value) field.value = text;
  return text;
}

export function InputField({
  label,
  name,
  value,
  onValue,
  message,
  markOnly = false,
  type = "text",
  ariaLabel,
  keepMessageSpace = true,
  ...rest
}: InputFieldProps) {
  const id = useId();
  return (
    <Field
      label={label}
      message={markOnly ? undefined : message}
      htmlFor={id}
      keepMessageSpace={keepMessageSpace && !markOnly}
    >
      {type === "date" ? (
        <DateField
          id={id}
          name={name}
          value={value}
          onValue={onValue}
          ariaLabel={label === undefined ? ariaLabel : undefined}
          className={inputClass(!!message)}
        />
      ) : (
        <input
          id={id}
          aria-label={label === undefined ? (ariaLabel ?? rest.placeholder) : undefined}
          type={type}
          name={name}
          value={value}
          data-empty={type === "time" && value === "" ? "" : undefined}
          onChange={(e) => onValue(type === "number" ? numberTyped(e.target) : e.target.value)}
          className={inputClass(!!message)}
          {...rest}
        />
      )}
    </Field>
  );
}

export function TextAreaField({
  label,
  name,
  value,
  onValue,
  message,
  markOnly = false,
  rows = 2,
  placeholder,
}: Omit<InputFieldProps, "type" | "min" | "max" | "step" | "maxLength" | "ariaLabel" | "keepMessageSpace"> & {
  rows?: number;
}) {
  const id = useId();
  return (
    <Field label={label} message={markOnly ? undefined : message} htmlFor={id} keepMessageSpace={!markOnly}>
      <textarea
        id={id}
        name={name}
        rows={rows}
        value={value}
        onChange={(e) => onValue(e.target.value)}
        placeholder={placeholder}
        className={inputClass(!!message)}
      />
    </Field>
  );
}

type SelectOption = { value: string; label: string };

export function SelectField({
  label,
  name,
  value,
  onValue,
  message,
  options,
  emptyLabel,
}: {
  label: ReactNode;
  name: string;
  value: string;
  onValue: (value: string) => void;
  message?: string;
  options: readonly SelectOption[];
  // The label of a first option with the empty value, when the field offers one.
  emptyLabel?: string;
}) {
  const id = useId();
  return (
    <Field label={label} message={message} htmlFor={id} keepMessageSpace>
      <select
        id={id}
        name={name}
        value={value}
        onChange={(e) => onValue(e.target.value)}
        className={inputClass(!!message)}
      >
        {emptyLabel !== undefined && <option value="">{emptyLabel}</option>}
        {options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
    </Field>
  );
}

export function StateSelect({
  value,
  onChange,
  emptyLabel,
  hasMessage,
  ariaLabel,
}: {
  value: string;
  onChange: (code: string) => void;
  emptyLabel: string;
  hasMessage: boolean;
  ariaLabel?: string;
}) {
  return (
    <select
      value={value}
      onChange={(e) => onChange(e.target.value)}
      className={inputClass(hasMessage)}
      aria-label={ariaLabel}
    >
      <option value="">{emptyLabel}</option>
      {STATE_OPTIONS.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
}

export function ErrorBanner({ error }: { error: string | null }) {
  if (error === null) return null;
  return (
    <div
      role="alert"
      className="page-error mb-4 p-3 rounded-lg bg-red-50 border border-red-200 text-red-700 whitespace-pre-wrap dark:border-red-700 dark:bg-red-900/30 dark:text-red-300"
    >
      {error}
    </div>
  );
}
