// The terms document of one trust: shown, previewed with its placeholders filled, edited in the
// placeholder editor with auto-save, saved; and the doors to the clause editor, the variables
// panel and the exports.
import { useEffect, useRef, useState } from "react";
import { callCommand } from "../../bridge";
import { errorText } from "../../stores/appStore";
import { useSettingsStore } from "../../stores/settingsStore";
import { Modal, type ModalMessage } from "../../components/Modal";
import { VariableEditor } from "../../components/VariableEditor";
import { ClauseConfigEditor } from "./ClauseConfigEditor";
import { ExportSection } from "./ExportSection";
import { StatusIndicator, type SaveStatus } from "./StatusIndicator";
import { VariablesPanel } from "./VariablesPanel";

export const TERMS_AUTOSAVE_DELAY_MS = 3000;
const SAVED_SHOWN_MS = 2000;

export type TermsTabProps = {
  trustId: string;
  showSections?: { documentEditor?: boolean; exportButtons?: boolean };
};

const button = "rounded-lg px-3 py-1.5 text-sm font-medium text-white disabled:opacity-50";

export function TermsTab({ trustId, showSections }: TermsTabProps) {
  const showDocument = showSections ? showSections.documentEditor === true : true;
  const showExports = showSections ? showSections.exportButtons === true : true;

  const [terms, setTerms] = useState("");
  const latest = useRef("");
  latest.current = terms;
  // Read once: a change of the setting reaches the tab when it is opened again.
  const [autoSave] = useState(() => useSettingsStore.getState().autoSave);
  const timer = useRef<number | null>(null);
  const savedTimer = useRef<number | null>(null);
  const [status, setStatus] = useState<SaveStatus>("idle");
  const [editing, setEditing] = useState(false);
  const [previewing, setPreviewing] = useState(false);
  const [preview, setPreview] = useState("");
  const [saving, setSaving] = useState(false);
  const [clausesOpen, setClausesOpen] = useState(false);
  const [variablesOpen, setVariablesOpen] = useState(false);
  const [message, setMessage] = useState<ModalMessage>({ open: false, title: "", message: "", icon: "info" });

  useEffect(() => {
    let current = true;
    void (async () => {
      try {
        const trust = await callCommand("get_trust", { id: trustId });
        if (typeof trust.terms === "string" && trust.terms.trim() !== "") {
          if (current) setTerms(trust.terms);
          return;
        }
      } catch (e) {
        console.error("Failed to load saved terms:", errorText(e));
      }
      try {
        const generated = await callCommand("generate_terms_command", { trustId });
        if (current) setTerms(generated);
      } catch (e) {
        console.error("Failed to generate terms:", errorText(e));
      }
    })();
    return () => {
      current = false;
      // An edit of this trust not yet stored is dropped with it.
      if (timer.current !== null) window.clearTimeout(timer.current);
      timer.current = null;
    };
  }, [trustId]);

  useEffect(
    () => () => {
      if (savedTimer.current !== null) window.clearTimeout(savedTimer.current);
    },
    [],
  );

  const onEdit = (text: string) => {
    setTerms(text);
    latest.current = text;
    if (!autoSave) return;
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = window.setTimeout(async () => {
      timer.current = null;
      setStatus("saving");
      try {
        await callCommand("update_trust_terms", { trustId, terms: latest.current });
        setStatus("saved");
        if (savedTimer.current !== null) window.clearTimeout(savedTimer.current);
        savedTimer.current = window.setTimeout(() => setStatus("idle"), SAVED_SHOWN_MS);
      } catch (e) {
        console.error("Debounced terms save failed:", errorText(e));
        setStatus("idle");
      }
    }, TERMS_AUTOSAVE_DELAY_MS);
  };

  const save = async () => {
    setSaving(true);
    try {
      await callCommand("update_trust_terms", { trustId, terms });
      setEditing(false);
      setPreviewing(false);
      setMessage({ open: true, title: "Saved", message: "Terms saved successfully!", icon: "success" });
    } catch (e) {
      console.error("Failed to save terms:", errorText(e));
      setMessage({ open: true, title: "Save Failed", message: `Failed to save terms: ${errorText(e)}`, icon: "error" });
    } finally {
      setSaving(false);
    }
  };

  const showPreview = async () => {
    try {
      const text = await callCommand("generate_terms_preview_command", { trustId });
      setPreview(text);
      setPreviewing(true);
    } catch (e) {
      console.error("Failed to generate preview:", errorText(e));
    }
  };

  const cancel = async () => {
    setEditing(false);
    setPreviewing(false);
    try {
      setTerms(await callCommand("generate_terms_command", { trustId }));
    } catch {
      // The edited text stays shown.
    }
  };

  return (
    <div className="terms-tab space-y-6">
      {showDocument && (
        <div className="terms-document rounded-lg border border-gray-200 dark:border-gray-700">
          <div className="flex flex-wrap items-center justify-between gap-2 border-b border-gray-200 px-4 py-3 dark:border-gray-700">
            <h3 className="text-lg font-semibold text-gray-900 dark:text-white">Trust Document</h3>
            <div className="flex flex-wrap items-center gap-2">
              <StatusIndicator status={status} busyText="Auto-saving..." doneText="Saved" />
              <button type="button" className={`${button} bg-indigo-600 hover:bg-indigo-700`} onClick={() => setClausesOpen(true)}>
                +/- Clauses
              </button>
              <button
                type="button"
                title="View available variables"
                className="rounded-lg bg-gray-200 px-3 py-1.5 text-sm font-medium text-gray-800 hover:bg-gray-300 dark:bg-gray-700 dark:text-gray-100"
                onClick={() => setVariablesOpen(true)}
              >
                {"{ } Variables"}
              </button>
              {!editing ? (
                <button type="button" className={`${button} bg-blue-600 hover:bg-blue-700`} onClick={() => setEditing(true)}>
                  Edit Document
                </button>
              ) : (
                <>
                  {previewing ? (
                    <button type="button" className={`${button} bg-amber-700 hover:bg-amber-800`} onClick={() => setPreviewing(false)}>
                      Edit
                    </button>
                  ) : (
                    <button type="button" className={`${button} bg-purple-600 hover:bg-purple-700`} onClick={() => void showPreview()}>
                      Preview
                    </button>
                  )}
                  <button type="button" className={`${button} bg-green-700 hover:bg-green-800`} disabled={saving || previewing} onClick={() => void save()}>
                    {saving ? "Saving..." : "Save"}
                  </button>
                  <button type="button" className={`${button} bg-gray-500 hover:bg-gray-600`} onClick={() => void cancel()}>
                    Cancel
                  </button>
                </>
              )}
            </div>
          </div>
          <div className="p-4">
            {!editing ? (
              terms === "" ? (
                <p className="text-sm text-gray-500 dark:text-gray-400">No terms generated yet. Click "Edit Document" to customize.</p>
              ) : (
                // Focusable, so the text can be scrolled from the keyboard.
                <div
                  className="terms-view max-h-64 overflow-y-auto whitespace-pre-wrap text-sm text-gray-800 dark:text-gray-200"
                  tabIndex={0}
                  role="region"
                  aria-label="Trust Document"
                >
                  {terms}
                </div>
              )
            ) : previewing ? (
              <div className="terms-preview min-h-[400px] whitespace-pre-wrap text-sm text-gray-800 dark:text-gray-200">
                {preview === "" ? "Loading preview..." : preview}
              </div>
            ) : (
              <VariableEditor value={terms} onChange={onEdit} className="terms-editor min-h-[400px]" ariaLabel="Trust Document" />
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
        onTermsUpdated={setTerms}
        shownTerms={terms}
      />
      <VariablesPanel isOpen={variablesOpen} onClose={() => setVariablesOpen(false)} />
    </div>
  );
}
