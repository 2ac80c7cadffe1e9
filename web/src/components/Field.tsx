// A form field: its label above the control, and under it the field's message in small red text.
// A field that can get a message keeps a line for it even while it has none, so a message that
// comes or goes moves nothing below the field.
import type { ReactNode } from "react";

// `htmlFor` ties the label to its control, which then carries the label as its name.
export function Field({
  label,
  message,
  htmlFor,
  keepMessageSpace = false,
  children,
}: {
  label?: ReactNode;
  message?: string;
  htmlFor?: string;
  keepMessageSpace?: boolean;
  children: ReactNode;
}) {
  const messageClass = "text-xs text-red-600 dark:text-red-400";
  return (
    <div>
      {label !== undefined && (
        <label htmlFor={htmlFor} className="block text-sm font-medium text-gray-700 dark:text-gray-300 mb-1">
          {label}
        </label>
      )}
      {children}
      {keepMessageSpace ? (
        // Padding, not the message's margin: a margin would reach out of the kept line.
        <div className="field-message min-h-5 pt-1">{message && <p className={messageClass}>{message}</p>}</div>
      ) : (
        message && <p className={`mt-1 ${messageClass}`}>{message}</p>
      )}
    </div>
  );
}
