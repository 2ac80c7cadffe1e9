import { useEffect, useMemo, useState } from "react";
import { useNavigate } from "react-router";
import { useAppStore } from "../../stores/appStore";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { trustTypeLabel } from "../../lib/options";
import { localDateText } from "./trustDisplay";
import { shownTrusts, trustTypeChoices, type SortDirection, type TrustSortKey } from "./trustListView";

const SORT_BUTTONS: { key: TrustSortKey; label: string }[] = [
  { key: "name", label: "Name" },
  { key: "type", label: "Type" },
  { key: "updated_at", label: "Date" },
];

export default function TrustList() {
  const navigate = useNavigate();
  const { trusts, isLoading, fetchTrusts, deleteTrust } = useAppStore();
  const [pendingDelete, setPendingDelete] = useState<{ id: string; name: string } | null>(null);
  const [search, setSearch] = useState("");
  const [typeFilter, setTypeFilter] = useState("");
  const [sortKey, setSortKey] = useState<TrustSortKey>("updated_at");
  const [direction, setDirection] = useState<SortDirection>("desc");

  useEffect(() => {
    void fetchTrusts();
  }, []);

  const shown = useMemo(
    () => shownTrusts(trusts, search, typeFilter, sortKey, direction),
    [trusts, search, typeFilter, sortKey, direction],
  );
  const typeChoices = useMemo(() => trustTypeChoices(trusts), [trusts]);

  const pressSort = (key: TrustSortKey) => {
    if (key === sortKey) {
      setDirection(direction === "asc" ? "desc" : "asc");
    } else {
      setSortKey(key);
      setDirection("asc");
    }
  };

  const confirmDelete = async () => {
    if (!pendingDelete) return;
    try {
      await deleteTrust(pendingDelete.id);
    } finally {
      setPendingDelete(null);
    }
  };

  if (isLoading) {
    return (
      <div data-screen="trust-list" className="flex items-center justify-center h-64 text-gray-500 dark:text-gray-400">
        Loading...
      </div>
    );
  }

  return (
    <div data-screen="trust-list" className="space-y-6">
      {pendingDelete && (
        <ConfirmDialog
          message={`Are you sure you want to delete "${pendingDelete.name}"?`}
          onConfirm={() => void confirmDelete()}
          onCancel={() => setPendingDelete(null)}
        />
      )}

      <div className="flex items-center justify-between">
        <h2 className="text-2xl font-bold text-gray-900 dark:text-white">All Trusts</h2>
        <button
          type="button"
          onClick={() => navigate("/trusts/new")}
          className="px-4 py-2 bg-blue-600 text-white rounded-lg hover:bg-blue-700"
        >
          + New Trust
        </button>
      </div>

      {trusts.length > 0 && (
        <div className="flex flex-wrap items-center gap-3">
          <input
            type="text"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            placeholder="Search by name..."
            className="flex-1 min-w-[200px] px-3 py-2 border border-gray-300 rounded-lg dark:bg-gray-700 dark:border-gray-600 dark:text-white"
          />
          <select
            value={typeFilter}
            onChange={(e) => setTypeFilter(e.target.value)}
            aria-label="Type filter"
            className="px-3 py-2 border border-gray-300 rounded-lg dark:bg-gray-700 dark:border-gray-600 dark:text-white"
          >
            <option value="">All types</option>
            {typeChoices.map((type) => (
              <option key={type} value={type}>
                {trustTypeLabel(type)}
              </option>
            ))}
          </select>
          <div className="flex items-center gap-1">
            <span className="text-sm text-gray-600 dark:text-gray-300 mr-1">Sort:</span>
            {SORT_BUTTONS.map(({ key, label }) => {
              const current = key === sortKey;
              return (
                <button
                  key={key}
                  type="button"
                  onClick={() => pressSort(key)}
                  className={`px-3 py-1 text-sm rounded ${
                    current
                      ? "bg-blue-100 text-blue-700 dark:bg-blue-900 dark:text-blue-200"
                      : "text-gray-600 hover:bg-gray-100 dark:text-gray-300 dark:hover:bg-gray-700"
                  }`}
                >
                  {label}
                  {current ? (direction === "asc" ? " ↑" : " ↓") : ""}
                </button>
              );
            })}
          </div>
        </div>
      )}

      {trusts.length === 0 ? (
        <div className="bg-white dark:bg-gray-800 rounded-lg shadow p-8 text-center">
          <p className="text-gray-500 dark:text-gray-400 mb-4">No trusts yet</p>
          <button
            type="button"
            onClick={() => navigate("/trusts/new")}
            className="px-4 py-2 bg-blue-600 text-white rounded-lg hover:bg-blue-700"
          >
            Create Your First Trust
          </button>
        </div>
      ) : shown.length === 0 ? (
        <div className="bg-white dark:bg-gray-800 rounded-lg shadow p-8 text-center">
          <p className="text-gray-500 dark:text-gray-400">No trusts match your search</p>
        </div>
      ) : (
        <div className="grid grid-cols-1 md:grid-cols-2 lg:grid-cols-3 gap-4">
          {shown.map((trust) => (
            <div key={trust.id} className="trust-card bg-white dark:bg-gray-800 rounded-lg shadow flex flex-col">
              <div className="p-4 flex-1">
                <div className="flex items-start justify-between gap-2 mb-2">
                  <h3 className="text-lg font-semibold text-gray-900 dark:text-white break-words">{trust.name}</h3>
                  <div className="flex gap-1 shrink-0">
                    {trust.terms_notarized && (
                      <span className="px-2 py-0.5 text-xs rounded bg-green-100 text-green-800">✓ Notarized</span>
                    )}
                    {trust.is_draft ? (
                      <span className="px-2 py-0.5 text-xs rounded bg-yellow-100 text-yellow-800">Draft</span>
                    ) : (
                      <span className="px-2 py-0.5 text-xs rounded bg-green-100 text-green-800">Active</span>
                    )}
                  </div>
                </div>
                <div className="text-sm text-gray-500 dark:text-gray-400 space-y-1">
                  <div>Type: {trustTypeLabel(trust.type)}</div>
                  <div>State: {trust.state || "Not specified"}</div>
                  <div>Updated: {localDateText(trust.updated_at)}</div>
                </div>
              </div>
              <div className="px-4 py-3 border-t border-gray-200 dark:border-gray-700 flex justify-between">
                <button
                  type="button"
                  onClick={() => navigate(`/trusts/${trust.id}`)}
                  className="px-3 py-1 text-sm bg-blue-600 text-white rounded hover:bg-blue-700"
                >
                  View
                </button>
                <button
                  type="button"
                  onClick={() => setPendingDelete({ id: trust.id, name: trust.name })}
                  className="px-3 py-1 text-sm text-red-600 hover:text-red-800 dark:text-red-400"
                >
                  Delete
                </button>
              </div>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
