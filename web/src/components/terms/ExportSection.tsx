// The trust's four exports: each asks whether to reveal personal data, sets the back end's
// export-reveal switch to that choice, asks for the file and writes it.
import { useState } from "react";
import { saveFileDialog } from "../../bridge/dialogs";
import { setExportReveal } from "../../bridge/security";
import { exportCertificatePdf, exportTermsDocx, exportTermsJsonToFile, exportTermsPdf } from "../../bridge/terms";
import type { FileFilter } from "../../bridge";
import { errorText } from "../../stores/appStore";
import { exportStamp } from "../../lib/terms";
import type { ModalMessage } from "../Modal";
import { buttonClass, type ButtonTone } from "../Button";
import { CertificateTaxIdDialog, SensitiveExportDialog } from "./ExportDialogs";

export const CERTIFICATE_POWERS = [
  { label: "Buy/Sell Property", key: "buy_sell_property" },
  { label: "Manage Accounts", key: "manage_accounts" },
  { label: "Borrow Money", key: "borrow_money" },
  { label: "Make Distributions", key: "make_distributions" },
  { label: "Invest Assets", key: "invest_assets" },
  { label: "Tax Matters", key: "tax_matters" },
] as const;

type ExportKind = "pdf" | "certificate" | "docx" | "json";

type ExportTarget = {
  kind: ExportKind;
  button: string;
  tone: ButtonTone;
  dialogTitle: string;
  prefix: string;
  extension: string;
  filter: FileFilter;
  success: string;
  failure: string;
};

const PDF_FILTER: FileFilter = { name: "PDF Documents", extensions: ["pdf"] };

const EXPORTS: readonly ExportTarget[] = [
  {
    kind: "pdf",
    button: "Export Terms PDF",
    tone: "confirm",
    dialogTitle: "Save Trust Terms PDF",
    prefix: "trust_terms_",
    extension: "pdf",
    filter: PDF_FILTER,
    success: "PDF exported successfully.",
    failure: "Failed to export PDF: ",
  },
  {
    kind: "certificate",
    button: "Export Certificate",
    tone: "preview",
    dialogTitle: "Save Certificate PDF",
    prefix: "trust_certificate_",
    extension: "pdf",
    filter: PDF_FILTER,
    success: "Certificate exported successfully.",
    failure: "Failed to export certificate: ",
  },
  {
    kind: "docx",
    button: "Export DOCX",
    tone: "primary",
    dialogTitle: "Save Trust Terms DOCX",
    prefix: "trust_terms_",
    extension: "docx",
    filter: { name: "Word Documents", extensions: ["docx"] },
    success: "DOCX exported successfully.",
    failure: "Failed to export Word document: ",
  },
  {
    kind: "json",
    button: "Export JSON",
    tone: "export",
    dialogTitle: "Save Trust Terms JSON",
    prefix: "trust_terms_",
    extension: "json",
    filter: { name: "JSON Files", extensions: ["json"] },
    success: "JSON exported successfully.",
    failure: "Failed to export JSON: ",
  },
];

export function ExportSection({
  trustId,
  showMessage,
}: {
  trustId: string;
  showMessage: (m: Omit<ModalMessage, "open">) => void;
}) {
  const [exporting, setExporting] = useState(false);
  const [includeAssets, setIncludeAssets] = useState(false);
  const [includeDocuments, setIncludeDocuments] = useState(false);
  const [powers, setPowers] = useState<string[]>(["buy_sell_property", "manage_accounts"]);
  const [pending, setPending] = useState<ExportTarget | null>(null);

  const togglePower = (key: string, checked: boolean) =>
    setPowers((list) => (checked ? (list.includes(key) ? list : [...list, key]) : list.filter((k) => k !== key)));

  const run = async (target: ExportTarget) => {
    setExporting(true);
    try {
      const outputPath = await saveFileDialog({
        title: target.dialogTitle,
        defaultPath: `${target.prefix}${exportStamp(new Date())}.${target.extension}`,
        filters: [target.filter],
      });
      if (outputPath === null) return;
      if (target.kind === "pdf") await exportTermsPdf({ trustId, outputPath, includeAssets, includeDocuments });
      else if (target.kind === "docx") await exportTermsDocx({ trustId, outputPath, includeAssets, includeDocuments });
      else if (target.kind === "certificate")
        await exportCertificatePdf({ trustId, outputPath, selectedPowers: powers });
      else await exportTermsJsonToFile({ trustId, outputPath });
      showMessage({ title: "Export Complete", message: target.success, icon: "success" });
    } catch (e) {
      // A failing save dialog is reported as the export's failure, like a failing export.
      console.error(target.failure.trimEnd(), errorText(e));
      showMessage({ title: "Export Failed", message: target.failure + errorText(e), icon: "error" });
    } finally {
      setExporting(false);
    }
  };

  const choose = async (reveal: boolean) => {
    const target = pending;
    setPending(null);
    if (!target) return;
    try {
      await setExportReveal({ reveal });
    } catch (e) {
      console.error("Failed to set reveal state:", errorText(e));
    }
    await run(target);
  };

  return (
    <div className="export-section space-y-4 rounded-lg border border-gray-200 p-4 dark:border-gray-700">
      <div className="flex flex-wrap gap-6 text-sm text-gray-700 dark:text-gray-300">
        <label className="flex items-center gap-2">
          <input
            type="checkbox"
            name="includeAssets"
            checked={includeAssets}
            onChange={(e) => setIncludeAssets(e.target.checked)}
          />
          Include Asset Schedules
        </label>
        <label className="flex items-center gap-2">
          <input
            type="checkbox"
            name="includeDocuments"
            checked={includeDocuments}
            onChange={(e) => setIncludeDocuments(e.target.checked)}
          />
          Include Documents
        </label>
      </div>
      <div className="rounded-lg bg-gray-50 p-3 dark:bg-gray-900">
        <h4 className="mb-2 text-sm font-medium text-gray-800 dark:text-gray-200">
          Certificate Powers (for Certificate of Trust)
        </h4>
        <div className="grid grid-cols-2 gap-2 text-sm text-gray-700 dark:text-gray-300">
          {CERTIFICATE_POWERS.map((p) => (
            <label key={p.key} className="flex items-center gap-2">
              <input
                type="checkbox"
                name={`power_${p.key}`}
                checked={powers.includes(p.key)}
                onChange={(e) => togglePower(p.key, e.target.checked)}
              />
              {p.label}
            </label>
          ))}
        </div>
      </div>
      <div className="flex flex-wrap gap-3">
        {EXPORTS.map((target) => (
          <button
            type="button"
            key={target.kind}
            data-export={target.kind}
            disabled={exporting}
            onClick={() => setPending(target)}
            className={buttonClass(target.tone, "md", "text-sm font-medium disabled:opacity-50")}
          >
            {exporting ? "Exporting..." : target.button}
          </button>
        ))}
      </div>
      <SensitiveExportDialog
        isOpen={pending !== null && pending.kind !== "certificate"}
        onClose={() => setPending(null)}
        onExport={(r) => void choose(r)}
      />
      <CertificateTaxIdDialog
        isOpen={pending?.kind === "certificate"}
        onClose={() => setPending(null)}
        onExport={(r) => void choose(r)}
      />
    </div>
  );
}
