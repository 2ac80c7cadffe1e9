// The terms document of one trust: shown, previewed with its placeholders filled, edited in the
// placeholder editor with auto-save, saved; and the doors to the clause editor, the variables
// panel and the exports. Its data live in `useTermsDocument`.
import { useState } from "react";
import { useSettingsStore } from "../../stores/settingsStore";
import { ErrorBanner } from "../formParts";
import { LongTextView } from "../LongTextView";
import { Modal, type ModalMessage } from "../Modal";
import { VariableEditor } from "../VariableEditor";
import { ClauseConfigEditor } from "./ClauseConfigEditor";
import { ExportSection } from "./ExportSection";
import { TermsToolbar } from "./TermsToolbar";
import { VariablesPanel } from "./VariablesPanel";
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

  const cancel = () => {
    setEditing(false);
    setPreviewing(false);
    void doc.reassemble();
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
            {!editing ? (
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
    </div>
  );
}
