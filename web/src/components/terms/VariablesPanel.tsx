// "Available Variables": the placeholder catalogue by group, with a search and copy on click.
import { useId, useState } from "react";
import { DialogFooter, DialogHeader } from "./DialogParts";
import { clauseCountText, groupVariables } from "../../lib/variableCatalog";
import Backdrop from "../Backdrop";

export type VariablesPanelProps = { isOpen: boolean; onClose: () => void };

// The owner keeps the panel mounted while closed, so a search typed earlier is there on reopening.
export function VariablesPanel({ isOpen, onClose }: VariablesPanelProps) {
  const [search, setSearch] = useState("");
  const titleId = useId();
  if (!isOpen) return null;
  const groups = groupVariables(search);

  const copy = (name: string) => {
    // A refused clipboard is not worth a message; nothing confirms a copy either.
    navigator.clipboard?.writeText(`{{${name}}}`).catch(() => {});
  };

  // A fixed height, so a search that shortens the list leaves the search field where it is
  // (the centred panel would shrink about it); the list scrolls inside.
  return (
    <Backdrop testId="variables-panel">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="flex h-[80vh] w-full max-w-lg flex-col rounded-lg bg-white shadow-xl dark:bg-gray-800"
      >
        <DialogHeader title="Available Variables" titleId={titleId} onClose={onClose} />
        <div className="px-5 py-3">
          <input
            type="text"
            name="variable-search"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            placeholder="Search variables..."
            aria-label="Search variables"
            className="w-full rounded-lg border border-gray-300 px-3 py-2 text-sm dark:border-gray-600 dark:bg-gray-700 dark:text-white"
          />
        </div>
        <div className="flex-1 overflow-y-auto px-5 pb-3 variable-list">
          {groups.length === 0 && (
            <p className="py-4 text-center text-sm text-gray-500 dark:text-gray-400">No variables match your search.</p>
          )}
          {groups.map((g) => (
            <section key={g.category} className="mb-3" data-group={g.category}>
              <h4 className="mb-1 text-xs font-semibold uppercase tracking-wider text-gray-500 dark:text-gray-400">
                {g.label}
              </h4>
              {g.entries.map((e) => (
                <button
                  type="button"
                  key={e.name}
                  title="Click to copy"
                  data-var={e.name}
                  onClick={() => copy(e.name)}
                  className="block w-full rounded px-2 py-1.5 text-left hover:bg-gray-100 dark:hover:bg-gray-900"
                >
                  <div>
                    <span className="font-mono text-sm text-blue-600 dark:text-blue-400">{`{{${e.name}}}`}</span>
                    <span className="ml-2 text-xs text-gray-600 dark:text-gray-400">
                      {clauseCountText(e.clauses.length)}
                    </span>
                  </div>
                  <div className="text-xs text-gray-600 dark:text-gray-300">{e.description}</div>
                </button>
              ))}
            </section>
          ))}
        </div>
        <DialogFooter>
          <button
            type="button"
            onClick={onClose}
            className="rounded-lg bg-gray-200 px-4 py-2 text-sm font-medium text-gray-800 hover:bg-gray-300 dark:bg-gray-700 dark:text-gray-100"
          >
            Close
          </button>
        </DialogFooter>
      </div>
    </Backdrop>
  );
}
