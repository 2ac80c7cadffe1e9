// A form field: its label above the control, and under it the field's message in small red text.
import type { ReactNode } from "react";

// `htmlFor` ties the label to its control, which then carries the label as its name.
export function Field({
  label,
  message,
  htmlFor,
  children,
}: {
  label?: ReactNode;
  message?: string;
  htmlFor?: string;
  children: ReactNode;
}) {
  return (
    <div>
      {label !== undefined && (
        <label htmlFor={htmlFor} className="block text-sm font-medium text-gray-700 dark:text-gray-300 mb-1">
          {label}
        </label>
      )}
      {children}
      {message && <p className="mt-1 text-xs text-red-600 dark:text-red-400">{message}</p>}
    </div>
  );
}
