// One trust of the list: its name and badges, type, state and last change, and its actions.
import { memo } from "react";
import type { Trust } from "../../bridge";
import { Button } from "../../components/Button";
import type { ListItemProps } from "../../components/VirtualGrid";
import { trustTypeLabel } from "../../lib/options";
import { localDateText } from "../../lib/trustDisplay";

type Props = {
  trust: Trust;
  itemProps: ListItemProps;
  onView: (trust: Trust) => void;
  onDelete: (trust: Trust) => void;
};

// Drawn again only when its trust, its place in the list or the list's size changes.
export const TrustCard = memo(function TrustCard({ trust, itemProps, onView, onDelete }: Props) {
  return (
    <div {...itemProps} className="trust-card bg-white dark:bg-gray-800 rounded-lg shadow flex flex-col">
      <div className="p-4 flex-1">
        <div className="flex items-start justify-between gap-2 mb-2">
          <h3 className="text-lg font-semibold text-gray-900 dark:text-white break-words">{trust.name}</h3>
          <div className="flex gap-1 shrink-0">
            {trust.terms_notarized && (
              <span className="px-2 py-0.5 text-xs rounded bg-green-100 text-green-800 dark:bg-green-900/40 dark:text-green-300">
                ✓ Notarized
              </span>
            )}
            {trust.is_draft ? (
              <span className="px-2 py-0.5 text-xs rounded bg-yellow-100 text-yellow-800 dark:bg-yellow-900/40 dark:text-yellow-300">
                Draft
              </span>
            ) : (
              <span className="px-2 py-0.5 text-xs rounded bg-green-100 text-green-800 dark:bg-green-900/40 dark:text-green-300">
                Active
              </span>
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
        <Button size="xs" onClick={() => onView(trust)}>
          View
        </Button>
        <button
          type="button"
          onClick={() => onDelete(trust)}
          className="px-3 py-1 text-sm text-red-600 hover:text-red-800 dark:text-red-400"
        >
          Delete
        </button>
      </div>
    </div>
  );
});
