// The "Audit Log" card: the latest entries of all trusts, filtered as the user types.
import { useCallback, useEffect, useState } from "react";
import { getAuditLogs } from "../../bridge/trusts";
import type { AuditLog } from "../../bridge";
import { localDateTimeText } from "../../lib/trustDisplay";
import { actionBadgeClass, visibleAuditEntries } from "./settingsText";
import { SettingsCard } from "./SettingsCard";

const FETCHED = 100;

export function AuditLogCard() {
  const [entries, setEntries] = useState<AuditLog[]>([]);
  const [filter, setFilter] = useState("");
  // The first read starts as the card opens.
  const [loading, setLoading] = useState(true);

  const read = useCallback(
    () =>
      getAuditLogs({ trustId: null, limit: FETCHED })
        .then(setEntries, (e: unknown) => console.error("Failed to load audit logs:", e))
        .finally(() => setLoading(false)),
    [],
  );

  useEffect(() => {
    void read();
  }, [read]);

  const load = () => {
    setLoading(true);
    void read();
  };

  const shown = visibleAuditEntries(entries, filter);

  return (
    <SettingsCard title="Audit Log" testId="audit-card">
      <input
        type="text"
        value={filter}
        onChange={(e) => setFilter(e.target.value)}
        placeholder="Filter logs..."
        className="mb-3 w-full rounded-lg border border-gray-300 px-3 py-2 text-sm text-gray-900 dark:border-gray-600 dark:bg-gray-700 dark:text-white"
      />
      {/* Focusable, so the entries can be scrolled from the keyboard. */}
      <div
        className="max-h-64 overflow-auto"
        data-testid="audit-area"
        tabIndex={0}
        role="region"
        aria-label="Audit log entries"
      >
        {loading ? (
          <p className="py-4 text-center text-gray-500 dark:text-gray-400">Loading...</p>
        ) : shown.length === 0 ? (
          <p className="py-4 text-center text-gray-500 dark:text-gray-400">No audit logs found</p>
        ) : (
          <table className="w-full text-left text-sm">
            <thead className="sticky top-0 bg-white text-gray-600 dark:bg-gray-800 dark:text-gray-400">
              <tr>
                <th className="px-2 py-1 font-medium">Time</th>
                <th className="px-2 py-1 font-medium">Action</th>
                <th className="px-2 py-1 font-medium">Details</th>
              </tr>
            </thead>
            <tbody>
              {shown.map((entry) => (
                <tr
                  key={entry.id}
                  className="border-t border-gray-100 text-gray-800 dark:border-gray-700 dark:text-gray-200"
                >
                  <td className="whitespace-nowrap px-2 py-1">{localDateTimeText(entry.timestamp)}</td>
                  <td className="px-2 py-1">
                    <span className={`rounded px-2 py-0.5 text-xs ${actionBadgeClass(entry.action)}`}>
                      {entry.action}
                    </span>
                  </td>
                  <td className="max-w-xs truncate px-2 py-1" title={entry.details}>
                    {entry.details}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>
      <button
        type="button"
        onClick={load}
        className="mt-3 rounded border border-gray-300 px-3 py-1 text-sm text-gray-700 hover:bg-gray-100 dark:border-gray-600 dark:text-gray-300 dark:hover:bg-gray-700"
      >
        Refresh
      </button>
    </SettingsCard>
  );
}
