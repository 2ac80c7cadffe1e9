// The terms document's tool row: the save status, the doors to the clause editor and the variables,
// and the edit, preview, save and cancel actions.
import { Button } from "../Button";
import { StatusIndicator, type SaveStatus } from "./StatusIndicator";

const tool = "disabled:opacity-50";

type Props = {
  status: SaveStatus;
  editing: boolean;
  // The document is there to edit (not loading, not unreadable).
  ready: boolean;
  previewing: boolean;
  saving: boolean;
  onClauses: () => void;
  onVariables: () => void;
  onEdit: () => void;
  onBackToEditor: () => void;
  onPreview: () => void;
  onSave: () => void;
  onCancel: () => void;
};

export function TermsToolbar(props: Props) {
  const {
    status,
    editing,
    ready,
    previewing,
    saving,
    onClauses,
    onVariables,
    onEdit,
    onBackToEditor,
    onPreview,
    onSave,
    onCancel,
  } = props;
  return (
    <div className="flex flex-wrap items-center gap-2">
      <StatusIndicator status={status} busyText="Auto-saving..." doneText="Saved" />
      <Button size="sm" tone="clauses" className={tool} onClick={onClauses}>
        +/- Clauses
      </Button>
      <button
        type="button"
        title="View available variables"
        className="rounded-lg bg-gray-200 px-3 py-1.5 text-sm font-medium text-gray-800 hover:bg-gray-300 dark:bg-gray-700 dark:text-gray-100"
        onClick={onVariables}
      >
        {"{ } Variables"}
      </button>
      {!editing ? (
        <Button size="sm" className={tool} disabled={!ready} onClick={onEdit}>
          Edit Document
        </Button>
      ) : (
        <>
          {previewing ? (
            <Button size="sm" tone="caution" className={tool} onClick={onBackToEditor}>
              Edit
            </Button>
          ) : (
            <Button size="sm" tone="preview" className={tool} onClick={onPreview}>
              Preview
            </Button>
          )}
          <Button size="sm" tone="confirm" className={tool} disabled={saving || previewing} onClick={onSave}>
            {saving ? "Saving..." : "Save"}
          </Button>
          <Button size="sm" tone="muted" className={tool} onClick={onCancel}>
            Cancel
          </Button>
        </>
      )}
    </div>
  );
}
