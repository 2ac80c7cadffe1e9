// The trust page's opening view: the trust's facts with the status toggle, quick counts and
// the start of its terms.
import { buttonClass } from "../../components/Button";
import { useAppStore } from "../../stores/appStore";
import { trustTypeLabel } from "../../lib/options";
import { calendarDayText, localDateText } from "../../lib/trustDisplay";
import type { EntityLists, EntityTabKey } from "./entityKind";
import { ErrorBanner } from "../../components/formParts";

const SUMMARY_LENGTH = 500;

const QUICK_STATS: { tab: EntityTabKey; label: string }[] = [
  { tab: "beneficiaries", label: "Beneficiaries" },
  { tab: "trustees", label: "Trustees" },
  { tab: "grantors", label: "Grantors" },
  { tab: "representatives", label: "Representatives" },
  { tab: "trust_protectors", label: "Trust Protectors" },
  { tab: "assets", label: "Assets" },
];

type OverviewTrust = {
  id: string;
  name: string;
  type?: string | null;
  state?: string | null;
  created_at: string;
  updated_at: string;
  effective_date?: string | null;
  terms?: string | null;
  is_draft: boolean;
};

function InfoCard({ heading, children }: { heading: string; children: React.ReactNode }) {
  return (
    <div className="info-card border border-gray-200 dark:border-gray-700 rounded-lg p-4" data-heading={heading}>
      <div className="text-sm text-gray-500 dark:text-gray-400">{heading}</div>
      <div className="text-lg font-semibold text-gray-900 dark:text-white mt-1 break-words">{children}</div>
    </div>
  );
}

export default function Overview({
  trust,
  lists,
  pageError,
  viewTerms,
}: {
  trust: OverviewTrust;
  lists: EntityLists | null;
  pageError: string | null;
  viewTerms: () => void;
}) {
  const toggleStatus = async () => {
    const store = useAppStore.getState();
    await store.updateTrust(trust.id, { is_draft: !trust.is_draft });
    await store.fetchTrust(trust.id);
  };

  const terms = trust.terms ?? "";
  const summary = terms.length > SUMMARY_LENGTH ? `${terms.slice(0, SUMMARY_LENGTH)}...` : terms;

  return (
    <div className="space-y-6">
      <ErrorBanner error={pageError} />
      <div className="grid grid-cols-1 md:grid-cols-2 gap-4">
        <InfoCard heading="Trust Name">{trust.name}</InfoCard>
        <InfoCard heading="Trust Type">{trustTypeLabel(trust.type)}</InfoCard>
        <InfoCard heading="State">{trust.state || "Not specified"}</InfoCard>
        <InfoCard heading="Status">
          <span className="flex items-center gap-3">
            {trust.is_draft ? (
              <span className="text-yellow-600">Draft</span>
            ) : (
              <span className="text-green-700 dark:text-green-400">Active</span>
            )}
            <button
              type="button"
              onClick={() => void toggleStatus()}
              className="px-2 py-1 text-xs font-normal rounded bg-gray-200 text-gray-800 hover:bg-gray-300 dark:bg-gray-700 dark:text-gray-200"
            >
              {trust.is_draft ? "Activate" : "Mark Draft"}
            </button>
          </span>
        </InfoCard>
        <InfoCard heading="Created">{localDateText(trust.created_at)}</InfoCard>
        <InfoCard heading="Last Updated">{localDateText(trust.updated_at)}</InfoCard>
        <InfoCard heading="Effective Date">
          {trust.effective_date ? (
            calendarDayText(trust.effective_date)
          ) : (
            <span className="text-gray-500 dark:text-gray-400">Not set</span>
          )}
        </InfoCard>
      </div>

      <div className="quick-stats border border-gray-200 dark:border-gray-700 rounded-lg p-4">
        <h3 className="text-lg font-semibold text-gray-900 dark:text-white mb-4">Quick Stats</h3>
        <div className="grid grid-cols-3 xl:grid-cols-6 gap-4">
          {QUICK_STATS.map(({ tab, label }) => (
            <div key={tab} className="text-center" data-stat={tab}>
              <div className="text-2xl font-bold text-blue-600 dark:text-blue-400">{lists ? lists[tab].length : 0}</div>
              <div className="text-sm text-gray-500 dark:text-gray-400">{label}</div>
            </div>
          ))}
        </div>
      </div>

      <div className="terms-summary border border-gray-200 dark:border-gray-700 rounded-lg p-4">
        <div className="flex items-center justify-between mb-3">
          <h3 className="text-lg font-semibold text-gray-900 dark:text-white">Terms Summary</h3>
          <button type="button" onClick={viewTerms} className={buttonClass("primary", "xs")}>
            View Full Terms
          </button>
        </div>
        {terms !== "" ? (
          <p className="whitespace-pre-wrap text-sm text-gray-700 dark:text-gray-300">{summary}</p>
        ) : (
          <p className="text-sm text-gray-500 dark:text-gray-400">
            No terms generated yet. Click "View Full Terms" to generate and view the complete trust document.
          </p>
        )}
      </div>
    </div>
  );
}
