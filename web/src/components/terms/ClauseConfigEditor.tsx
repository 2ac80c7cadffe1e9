// "Add/Remove Clauses": the trust's clause configuration by category, the amendment clauses and
// the global amendment clauses. Its data and their storing live in `useClauseConfig`.
import { useId, useState } from "react";
import { CLAUSE_TABS } from "../../lib/terms";
import { DialogFooter, DialogHeader } from "./DialogParts";
import { StatusIndicator } from "./StatusIndicator";
import Backdrop from "../Backdrop";
import { Button } from "../Button";
import { ConfirmDialog } from "../ConfirmDialog";
import { useClauseConfig } from "./useClauseConfig";
import { ClauseCard } from "./ClauseCard";
import { AmendmentClauseCards } from "./AmendmentClauseCards";

export { CLAUSE_SAVE_DELAY_MS, REPLACE_EDITS_QUESTION } from "./useClauseConfig";

export type ClauseConfigEditorProps = {
  trustId: string;
  isOpen: boolean;
  onClose: () => void;
  onTermsUpdated: (terms: string) => void;
  beginRebuild?: () => (terms: string | null) => void;
  // The terms text the owner shows, which may hold edits not stored yet.
  shownTerms?: string;
};

const linkClass = "text-blue-600 hover:underline dark:text-blue-400";

// A set with `id` added or taken out.
const flipped = (set: Set<string>, id: string) => {
  const next = new Set(set);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return next;
};

export function ClauseConfigEditor(props: ClauseConfigEditorProps) {
  const { trustId, isOpen, onClose, onTermsUpdated, beginRebuild, shownTerms } = props;
  const clauses = useClauseConfig({ trustId, isOpen, onTermsUpdated, beginRebuild, shownTerms });
  const { templates, config, collapsed, setCollapsed, loading, loadError, sync, question } = clauses;
  const [activeTab, setActiveTab] = useState<string>("core");
  const [openVariables, setOpenVariables] = useState<Set<string>>(new Set());
  const titleId = useId();

  // The question may come from a delayed store that fires after the dialog was closed.
  const questionDialog = question && (
    <ConfirmDialog
      message={question.message}
      confirmText="Replace Edits"
      onConfirm={question.onConfirm}
      onCancel={clauses.cancelQuestion}
    />
  );

  if (!isOpen) return questionDialog;

  const shown = config.filter((c) => c.category === activeTab);
  const setEach = (collapse: boolean) =>
    setCollapsed((s) => {
      const next = new Set(s);
      shown.forEach((c) => (collapse ? next.add(c.clause_id) : next.delete(c.clause_id)));
      return next;
    });

  // The dialog's height is fixed, not its content's: a tab with fewer clauses, the list loading or
  // a card opened would otherwise change it, and the centred dialog would move its tab row under
  // the pointer. The list scrolls inside it.
  return (
    <Backdrop testId="clause-editor">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="clause-dialog flex h-[85vh] w-full max-w-4xl flex-col rounded-lg bg-white shadow-xl dark:bg-gray-800"
      >
        <DialogHeader title="Add/Remove Clauses" titleId={titleId} onClose={onClose} />
        <div className="clause-tabs flex flex-wrap gap-1 px-5 pt-3">
          {CLAUSE_TABS.map((t) => (
            <button
              type="button"
              key={t.id}
              data-tab={t.id}
              onClick={() => setActiveTab(t.id)}
              className={`rounded px-3 py-1.5 text-sm ${
                activeTab === t.id
                  ? "bg-blue-600 text-white"
                  : "bg-gray-100 text-gray-700 hover:bg-gray-200 dark:bg-gray-700 dark:text-gray-200"
              }`}
            >
              {t.label}
            </button>
          ))}
        </div>
        <div className="flex items-center gap-2 px-5 py-2 text-sm">
          <button type="button" className={linkClass} onClick={() => setEach(false)}>
            Expand All
          </button>
          <span className="text-gray-500 dark:text-gray-400" aria-hidden="true">
            |
          </span>
          <button type="button" className={linkClass} onClick={() => setEach(true)}>
            Collapse All
          </button>
          <span className="ml-auto">
            <StatusIndicator status={sync} busyText="Syncing..." doneText="Synced" />
          </span>
        </div>
        <div className="clause-list flex-1 space-y-2 overflow-y-auto px-5 pb-3">
          {loading ? (
            <p className="py-4 text-center text-sm text-gray-500 dark:text-gray-400">Loading clauses...</p>
          ) : loadError !== null ? (
            <p className="clause-load-error rounded bg-red-50 p-3 text-sm text-red-700 dark:bg-red-900/30 dark:text-red-300">
              {loadError}
            </p>
          ) : (
            <>
              {shown.map((entry) => (
                <ClauseCard
                  key={entry.clause_id}
                  entry={entry}
                  template={templates.find((t) => t.id === entry.clause_id)}
                  trustId={trustId}
                  expanded={!collapsed.has(entry.clause_id)}
                  variablesOpen={openVariables.has(entry.clause_id)}
                  onToggleExpanded={() => setCollapsed((s) => flipped(s, entry.clause_id))}
                  onToggleVariables={() => setOpenVariables((s) => flipped(s, entry.clause_id))}
                  changeNow={(change) => void clauses.changeNow(change)}
                  changeLater={clauses.changeLater}
                />
              ))}
              {activeTab === "amendment" && (
                <AmendmentClauseCards
                  amendmentClauses={clauses.amendmentClauses}
                  globalClauses={templates.filter((t) => t.category === "amendment")}
                  config={config}
                  onToggleAmendmentClause={(c) => void clauses.toggleAmendmentClause(c)}
                  onToggleGlobal={clauses.toggleGlobal}
                />
              )}
            </>
          )}
        </div>
        <DialogFooter>
          <Button className="text-sm font-medium" onClick={onClose}>
            Done
          </Button>
        </DialogFooter>
      </div>
      {questionDialog}
    </Backdrop>
  );
}
