// All trusts as cards, with search, a type filter and a sort, and deletion after a confirmation.
// The list's data live in `useTrustList`.
import { useCallback } from "react";
import { useNavigate } from "react-router";
import type { Trust } from "../../bridge";
import { Button } from "../../components/Button";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { VirtualGrid, type ColumnSteps, type ListItemProps } from "../../components/VirtualGrid";
import { trustTypeLabel } from "../../lib/options";
import type { TrustSortKey } from "./trustListView";
import { TrustCard } from "./TrustCard";
import { useTrustList } from "./useTrustList";

const SORT_BUTTONS: { key: TrustSortKey; label: string }[] = [
  { key: "name", label: "Name" },
  { key: "type", label: "Type" },
  { key: "updated_at", label: "Date" },
];

// The grid's columns: one, two from Tailwind's `md:`, three from its `lg:`.
const COLUMN_STEPS: ColumnSteps = [
  { minWidth: 1024, columns: 3 },
  { minWidth: 768, columns: 2 },
];
const ROW_GAP = 16;
const CARD_HEIGHT = 189;

const fieldClass = "px-3 py-2 border border-gray-300 rounded-lg dark:bg-gray-700 dark:border-gray-600 dark:text-white";
const emptyBox = "bg-white dark:bg-gray-800 rounded-lg shadow p-8 text-center";

const trustKey = (trust: Trust) => trust.id;

export default function TrustList() {
  const navigate = useNavigate();
  const list = useTrustList();
  const { trusts, shown, sortKey, direction, pendingDelete, askDelete } = list;
  // The cards' actions stay the same functions, so a card is not drawn again for them.
  const view = useCallback((trust: Trust) => navigate(`/trusts/${trust.id}`), [navigate]);
  const remove = useCallback((trust: Trust) => askDelete({ id: trust.id, name: trust.name }), [askDelete]);
  const card = useCallback(
    (trust: Trust, itemProps: ListItemProps) => (
      <TrustCard trust={trust} itemProps={itemProps} onView={view} onDelete={remove} />
    ),
    [view, remove],
  );

  if (list.isLoading) {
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
          onConfirm={() => void list.confirmDelete()}
          onCancel={list.cancelDelete}
        />
      )}

      <div className="flex items-center justify-between">
        <h2 className="text-2xl font-bold text-gray-900 dark:text-white">All Trusts</h2>
        <Button onClick={() => navigate("/trusts/new")}>+ New Trust</Button>
      </div>

      {trusts.length > 0 && (
        <div className="flex flex-wrap items-center gap-3">
          <input
            type="text"
            value={list.search}
            onChange={(e) => list.setSearch(e.target.value)}
            placeholder="Search by name..."
            className={`flex-1 min-w-[200px] ${fieldClass}`}
          />
          <select
            value={list.typeFilter}
            onChange={(e) => list.setTypeFilter(e.target.value)}
            aria-label="Type filter"
            className={fieldClass}
          >
            <option value="">All types</option>
            {list.typeChoices.map((type) => (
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
                  onClick={() => list.pressSort(key)}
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
        <div className={emptyBox}>
          <p className="text-gray-500 dark:text-gray-400 mb-4">No trusts yet</p>
          <Button onClick={() => navigate("/trusts/new")}>Create Your First Trust</Button>
        </div>
      ) : shown.length === 0 ? (
        <div className={emptyBox}>
          <p className="text-gray-500 dark:text-gray-400">No trusts match your search</p>
        </div>
      ) : (
        <VirtualGrid
          items={shown}
          itemKey={trustKey}
          renderItem={card}
          steps={COLUMN_STEPS}
          rowClassName="grid grid-cols-1 md:grid-cols-2 lg:grid-cols-3 gap-4"
          rowGap={ROW_GAP}
          estimateRowHeight={CARD_HEIGHT}
          label="Trusts"
        />
      )}
    </div>
  );
}
