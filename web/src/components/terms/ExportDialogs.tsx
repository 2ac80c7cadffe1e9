// The two questions asked before an export: reveal personal data in the terms files, and reveal
// the tax identifier in the certificate. A click on the backdrop closes without exporting.
import { useId } from "react";
import { buttonClass } from "../Button";
import Backdrop from "../Backdrop";

export type ExportChoiceDialogProps = {
  isOpen: boolean;
  onClose: () => void;
  onExport: (reveal: boolean) => void;
};

function ChoiceDialog({
  isOpen,
  onClose,
  onExport,
  title,
  text,
  keepLabel,
  revealLabel,
}: ExportChoiceDialogProps & { title: string; text: string; keepLabel: string; revealLabel: string }) {
  const titleId = useId();
  if (!isOpen) return null;
  return (
    <Backdrop onBackdropClick={onClose} testId="export-choice">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="w-full max-w-md rounded-lg bg-white p-6 shadow-xl dark:bg-gray-800"
      >
        <h3 id={titleId} className="mb-3 text-lg font-semibold text-gray-900 dark:text-white">
          {title}
        </h3>
        <p className="mb-6 text-sm text-gray-600 dark:text-gray-300">{text}</p>
        <div className="flex justify-end gap-3">
          <button
            type="button"
            onClick={() => onExport(false)}
            className="rounded-lg border border-gray-300 px-4 py-2 text-sm font-medium text-gray-700 hover:bg-gray-50 dark:border-gray-600 dark:text-gray-200"
          >
            {keepLabel}
          </button>
          <button
            type="button"
            onClick={() => onExport(true)}
            className={buttonClass("primary", "md", "text-sm font-medium")}
          >
            {revealLabel}
          </button>
        </div>
      </div>
    </Backdrop>
  );
}

export function SensitiveExportDialog(props: ExportChoiceDialogProps) {
  return (
    <ChoiceDialog
      {...props}
      title="Export Sensitive Data"
      text="Would you like to reveal masked sensitive data (emails, phone numbers, addresses, account numbers) in the export, or keep them hidden?"
      keepLabel="Keep Hidden (****)"
      revealLabel="Reveal All"
    />
  );
}

export function CertificateTaxIdDialog(props: ExportChoiceDialogProps) {
  return (
    <ChoiceDialog
      {...props}
      title="Certificate of Trust — Tax ID"
      text="Would you like to reveal the Tax ID in the Certificate of Trust, or keep it masked?"
      keepLabel="Keep Masked (****)"
      revealLabel="Reveal Tax ID"
    />
  );
}
