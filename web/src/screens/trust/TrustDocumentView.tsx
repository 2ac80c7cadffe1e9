// The trust document view: the notarized flag, then the terms editor.

import { updateTrustTermsNotarized } from "../../bridge/terms";
import { useAppStore } from "../../stores/appStore";
import { TermsTab } from "../../components/terms/TermsTab";
import { ErrorBanner } from "../../components/formParts";
import { errorText } from "./pageState";

type DocumentTrust = { id: string; terms_notarized?: boolean | null };

export default function TrustDocumentView({
  trust,
  pageError,
  setPageError,
}: {
  trust: DocumentTrust;
  pageError: string | null;
  // Null clears the form's error: its save went through.
  setPageError: (text: string | null) => void;
}) {
  const notarized = trust.terms_notarized === true;

  const changeNotarized = async (checked: boolean) => {
    try {
      await updateTrustTermsNotarized({ trustId: trust.id, notarized: checked });
      await useAppStore.getState().fetchTrust(trust.id);
      setPageError(null);
    } catch (e) {
      setPageError(errorText(e, ""));
    }
  };

  return (
    <div className="space-y-4">
      <ErrorBanner error={pageError} />
      <div className="flex items-center justify-between">
        <div className="flex items-center gap-3">
          <h3 className="text-lg font-semibold text-gray-900 dark:text-white">Trust Document</h3>
          {notarized && (
            <span className="px-2 py-0.5 text-xs rounded bg-green-100 text-green-800 dark:bg-green-900/40 dark:text-green-300">
              ✓ Notarized
            </span>
          )}
        </div>
        <label className="flex items-center gap-2 text-sm text-gray-700 dark:text-gray-300">
          <input
            type="checkbox"
            name="terms_notarized"
            checked={notarized}
            onChange={(e) => void changeNotarized(e.target.checked)}
          />
          Mark as Notarized
        </label>
      </div>
      <TermsTab trustId={trust.id} showSections={{ documentEditor: true, exportButtons: true }} />
    </div>
  );
}
