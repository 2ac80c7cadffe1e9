import { useEffect } from "react";
import { Link } from "react-router";
import { useAppStore } from "../../stores/appStore";
import { trustTypeLabel } from "../../lib/options";
import { localDateText } from "../../lib/trustDisplay";

const RECENT_COUNT = 5;

function Figure({ value, caption, tone }: { value: number; caption: string; tone: string }) {
  return (
    <div className="bg-white dark:bg-gray-800 rounded-lg shadow p-6">
      <div className={`text-3xl font-bold ${tone}`}>{value}</div>
      <div className="text-gray-600 dark:text-gray-300 mt-1">{caption}</div>
    </div>
  );
}

export default function Dashboard() {
  const { trusts, isLoading, fetchTrusts } = useAppStore();

  useEffect(() => {
    // Once on first display.
    void fetchTrusts();
  }, [fetchTrusts]);

  if (isLoading) {
    return (
      <div data-screen="dashboard" className="flex items-center justify-center h-64 text-gray-500 dark:text-gray-400">
        Loading...
      </div>
    );
  }

  const drafts = trusts.filter((t) => t.is_draft).length;
  return (
    <div data-screen="dashboard" className="space-y-6">
      <div className="grid grid-cols-1 md:grid-cols-3 gap-4">
        <Figure value={trusts.length} caption="Total Trusts" tone="text-blue-600" />
        <Figure value={drafts} caption="Draft Trusts" tone="text-yellow-600" />
        <Figure value={trusts.length - drafts} caption="Active Trusts" tone="text-green-600" />
      </div>
      <div className="bg-white dark:bg-gray-800 rounded-lg shadow p-6">
        <h2 className="text-lg font-semibold text-gray-900 dark:text-white mb-4">Recent Trusts</h2>
        {trusts.length === 0 ? (
          <p className="text-gray-500 dark:text-gray-400">No trusts yet. Create your first trust!</p>
        ) : (
          <ul className="divide-y divide-gray-200 dark:divide-gray-700">
            {trusts.slice(0, RECENT_COUNT).map((trust) => (
              <li key={trust.id}>
                <Link
                  to={`/trusts/${trust.id}`}
                  className="group block py-3 px-2 rounded hover:bg-gray-50 dark:hover:bg-gray-700"
                >
                  <div className="font-medium text-gray-900 dark:text-white">{trust.name}</div>
                  {/* The hover's darker grey would leave grey-400 below the text contrast */}
                  <div className="text-sm text-gray-500 dark:text-gray-400 dark:group-hover:text-gray-300">
                    {trustTypeLabel(trust.type)} • {trust.state || "No state"} • Updated{" "}
                    {localDateText(trust.updated_at)}
                  </div>
                </Link>
              </li>
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}
