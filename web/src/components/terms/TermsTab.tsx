// The terms document of one trust: shown, previewed with its placeholders filled, edited in the
// placeholder editor with auto-save, saved; and the doors to the clause editor, the variables
// panel and the exports. Its data live in `useTermsDocument`.
import { useState } from "react";
import { useSettingsStore } from "../../stores/settingsStore";
import { ErrorBanner } from "../formParts";
import { LongTextView } from "../LongTextView";
import { Modal, type ModalMessage } from "../Modal";
import { VariableEditor } from "../VariableEditor";
import { ConfirmDialog } from "../ConfirmDialog";
import { useConfirm } from "../useConfirm";
import { ClauseConfigEditor } from "./ClauseConfigEditor";
import { ExportSection } from "./ExportSection";
import { TermsToolbar } from "./TermsToolbar";
import { VariablesPanel } from "./VariablesPanel";
import { REPLACE_EDITS_QUESTION } from "./useClauseConfig";
import { useTermsDocument } from "./useTermsDocument";

export { TERMS_AUTOSAVE_DELAY_MS } from "./useTermsDocument";

export type TermsTabProps = {
  trustId: string;
  showSections?: { documentEditor?: boolean; exportButtons?: boolean };
};

export function TermsTab({ trustId, showSections }: TermsTabProps) {
  const showDocument = showSections ? showSections.documentEditor === true : true;
  const showExports = showSections ? showSections.exportButtons === true : true;
  // Read once: a change of the setting reaches the tab when it is opened again.
  const [autoSave] = useState(() => useSettingsStore.getState().autoSave);
  const doc = useTermsDocument(trustId, autoSave);
  const { terms, preview } = doc;
  const [editing, setEditing] = useState(false);
  const [previewing, setPreviewing] = useState(false);
  const [saving, setSaving] = useState(false);
  const [clausesOpen, setClausesOpen] = useState(false);
  const [variablesOpen, setVariablesOpen] = useState(false);
  const [message, setMessage] = useState<ModalMessage>({ open: false, title: "", message: "", icon: "info" });
  const [rebuilding, setRebuilding] = useState(false);
  const { confirm, confirmState, cancel: cancelQuestion } = useConfirm();
  // Nothing to edit before the text is there, nor when it could not be read.
  const ready = !doc.loading && doc.loadError === null;

  // The same question the clause editor asks before it replaces hand edits.
  const rebuild = async () => {
    if (!(await confirm(REPLACE_EDITS_QUESTION))) return;
    setRebuilding(true);
    try {
      await doc.rebuild();
      setEditing(false);
      setPreviewing(false);
    } catch (e) {
      setMessage({
        open: true,
        title: "Rebuild Failed",
        message: `Failed to rebuild the document: ${String(e)}`,
        icon: "error",
      });
    } finally {
      setRebuilding(false);
    }
  };

  const save = async () => {
    setSaving(true);
    try {
      await doc.save();
      setEditing(false);
      setPreviewing(false);
      setMessage({ open: true, title: "Saved", message: "Terms saved successfully!", icon: "success" });
    } catch (e) {
      setMessage({ open: true, title: "Save Failed", message: `Failed to save terms: ${String(e)}`, icon: "error" });
    } finally {
      setSaving(false);
    }
  };

  const showPreview = async () => {
    if (await doc.loadPreview()) setPreviewing(true);
  };

  // The edits are given up and the document is shown as it is kept; when that cannot be read the
  // edited text stays, and the user is told it is not the kept one.
  const cancel = () => {
    setEditing(false);
    setPreviewing(false);
    doc.discardEdits().catch((e) =>
      setMessage({
        open: true,
        title: "Document Not Read",
        message: `The document as last saved could not be read: ${String(e)}. The text shown is the edited one; its changes that were not saved are not kept.`,
        icon: "error",
      }),
    );
  };

  return (
    <div className="terms-tab space-y-6">
      {showDocument && (
        <div className="terms-document rounded-lg border border-gray-200 dark:border-gray-700">
          <div className="flex flex-wrap items-center justify-between gap-2 border-b border-gray-200 px-4 py-3 dark:border-gray-700">
            <h3 className="text-lg font-semibold text-gray-900 dark:text-white">Trust Document</h3>
            <TermsToolbar
              status={doc.status}
              editing={editing}
              ready={ready}
              previewing={previewing}
              saving={saving}
              onClauses={() => setClausesOpen(true)}
              onVariables={() => setVariablesOpen(true)}
              onEdit={() => setEditing(true)}
              onBackToEditor={() => setPreviewing(false)}
              onPreview={() => void showPreview()}
              onSave={() => void save()}
              onCancel={cancel}
            />
          </div>
          <div className="p-4">
            <ErrorBanner error={doc.saveError === null ? null : `Failed to save terms: ${doc.saveError}`} />
            {ready && doc.handEdited && (
              <div
                role="status"
                className="terms-hand-edits mb-4 flex flex-wrap items-center justify-between gap-2 rounded-lg border border-amber-200 bg-amber-50 p-3 text-sm text-amber-800 dark:border-amber-700 dark:bg-amber-900/30 dark:text-amber-200"
              >
                <span>
                  This document has hand edits that its clauses no longer match. Changes to the trust's parties, assets
                  and settings leave it as it is.
                </span>
                <button
                  type="button"
                  className="terms-rebuild rounded-lg bg-amber-700 px-3 py-1.5 text-sm font-medium text-white hover:bg-amber-800 disabled:opacity-50 dark:bg-amber-500 dark:text-gray-900 dark:hover:bg-amber-400"
                  disabled={rebuilding}
                  onClick={() => void rebuild()}
                >
                  {rebuilding ? "Rebuilding..." : "Rebuild from Clauses"}
                </button>
              </div>
            )}
            {doc.loading ? (
              <p className="terms-loading text-sm text-gray-500 dark:text-gray-400" role="status">
                Loading the document...
              </p>
            ) : doc.loadError !== null ? (
              <ErrorBanner error={`The document could not be read: ${doc.loadError}`} />
            ) : !editing ? (
              terms === "" ? (
                <p className="text-sm text-gray-500 dark:text-gray-400">
                  No terms generated yet. Click "Edit Document" to customize.
                </p>
              ) : (
                <LongTextView
                  text={terms}
                  className="terms-view max-h-64 overflow-y-auto whitespace-pre-wrap text-sm text-gray-800 dark:text-gray-200"
                  label="Trust Document"
                />
              )
            ) : previewing ? (
              <div className="terms-preview min-h-[400px] whitespace-pre-wrap text-sm text-gray-800 dark:text-gray-200">
                {preview === "" ? "Loading preview..." : preview}
              </div>
            ) : (
              <VariableEditor
                value={terms}
                onChange={doc.edit}
                className="terms-editor min-h-[400px] max-h-[70vh]"
                ariaLabel="Trust Document"
                testId="terms-editor-input"
              />
            )}
          </div>
        </div>
      )}
      {showExports && <ExportSection trustId={trustId} showMessage={(m) => setMessage({ ...m, open: true })} />}
      <Modal
        isOpen={message.open}
        onClose={() => setMessage((m) => ({ ...m, open: false }))}
        title={message.title}
        message={message.message}
        icon={message.icon}
      />
      <ClauseConfigEditor
        trustId={trustId}
        isOpen={clausesOpen}
        onClose={() => setClausesOpen(false)}
        onTermsUpdated={doc.showStored}
        beginRebuild={doc.beginRebuild}
        shownTerms={terms}
      />
      <VariablesPanel isOpen={variablesOpen} onClose={() => setVariablesOpen(false)} />
      {confirmState && (
        <ConfirmDialog
          message={confirmState.message}
          confirmText="Rebuild"
          onConfirm={confirmState.onConfirm}
          onCancel={cancelQuestion}
        />
      )}
    </div>
  );
}
