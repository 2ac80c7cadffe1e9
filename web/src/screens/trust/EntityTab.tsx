// One entity tab of the trust page: the cards of the tab's list, the entry form for adding and
// editing, and deletion after a confirmation. The page mounts one per tab, so leaving a tab
// drops the form as its "Cancel" does.
import { useRef, useState } from "react";
import { useNavigate } from "react-router";
import type { EntityType } from "../../bridge";
import { useAppStore } from "../../stores/appStore";
import { entityTypeForTab } from "../../lib/options";
import { firstMessageByField, validateEntityForCreate, validationProblems } from "../../lib/validation";
import type { EntityKind, EntityRecord, KindContext } from "./entityKind";
import { ErrorBanner, type FieldMessages } from "./formParts";
import { maskValue, text } from "./entityValues";
import { errorText, type PendingConfirm } from "./pageState";

const EYE_MASKED = "\u{1F441}\u{FE0F}\u{200D}\u{1F5E8}\u{FE0F}";
const EYE_REVEALED = "\u{1F441}\u{FE0F}";

const CONTACT_LINES: { key: string; label: string; visible: number }[] = [
  { key: "email", label: "Email:", visible: 4 },
  { key: "phone", label: "Phone:", visible: 4 },
  { key: "address", label: "Address:", visible: 6 },
  { key: "account_number", label: "Account:", visible: 4 },
];

export function RevealButton({ revealed, onToggle }: { revealed: boolean; onToggle: () => void }) {
  return (
    <button type="button" title="Toggle reveal" onClick={onToggle} className="ml-2 text-xs shrink-0">
      {revealed ? EYE_REVEALED : EYE_MASKED}
    </button>
  );
}

type Props = {
  kind: EntityKind<unknown>;
  ctx: KindContext;
  pageError: string | null;
  revealed: ReadonlySet<string>;
  toggleReveal: (key: string) => void;
  askConfirm: (pending: PendingConfirm) => void;
  clearConfirm: () => void;
};

export default function EntityTab({ kind, ctx, pageError, revealed, toggleReveal, askConfirm, clearConfirm }: Props) {
  const navigate = useNavigate();
  const entityType = entityTypeForTab(kind.tab) as EntityType;
  const [formOpen, setFormOpen] = useState(false);
  const [editTarget, setEditTarget] = useState<EntityRecord | null>(null);
  const editingId = useRef<string | null>(null);  // the record the open form edits, if any
  const [values, setValues] = useState<unknown>(kind.defaults);
  const [messages, setMessages] = useState<FieldMessages>({});
  const list = ctx.lists[kind.tab];
  const { trustId, setPageError } = ctx;
  const kindCtx: KindContext = { ...ctx, editTargetId: editTarget?.id ?? null };

  const change = (patch: Partial<unknown>, clears: string[] = []) => {
    setValues((v: unknown) => ({ ...(v as object), ...(patch as object) }));
    if (clears.length > 0) {
      setMessages((m) => {
        const next = { ...m };
        for (const key of clears) delete next[key];
        return next;
      });
    }
  };

  const closeForm = () => {
    editingId.current = null;
    setValues(kind.defaults());
    setMessages({});
    setFormOpen(false);
    setEditTarget(null);
  };

  const openAdd = () => {
    editingId.current = null;
    setValues(kind.defaults());
    setMessages({});
    setEditTarget(null);
    setFormOpen(true);
  };

  const openEdit = (record: EntityRecord) => {
    editingId.current = record.id;
    setEditTarget(record);
    setFormOpen(true);
    setValues(kind.load(record));
    // A late answer for a form that was closed or opened for another record since is dropped.
    kind.afterLoad?.(record, (patch) => {
      if (editingId.current === record.id) setValues((v: unknown) => ({ ...(v as object), ...(patch as object) }));
    });
  };

  // The schema's verdict: true when the values may be sent.
  const passesSchema = (): boolean => {
    const problems = validationProblems(kind.schema, kind.validationObject(values));
    if (problems.length === 0) return true;
    setMessages(firstMessageByField(problems));
    return false;
  };

  const saveNew = async () => {
    setMessages({});
    if (!passesSchema()) return;
    if (!kind.keyFieldFilled(values)) return;
    const data = kind.addData(values);
    const problems = validateEntityForCreate(entityType, data);
    if (problems.length > 0) {
      setPageError(problems.map((p) => p.message).join(", "));
      return;
    }
    try {
      const id = await useAppStore.getState().createEntity(entityType, trustId, kind.createName(values), data);
      await kind.afterSave?.(String(id), values, trustId);
      setValues(kind.defaults());
      setMessages({});
      setFormOpen(false);
    } catch (e) {
      setPageError(errorText(e, "Failed to add entity"));
    }
  };

  const saveEdit = async (target: EntityRecord) => {
    setMessages({});
    if (kind.checkOnUpdate && !passesSchema()) return;
    const data = kind.updateData(values);
    try {
      await useAppStore.getState().updateEntity(entityType, target.id, trustId, data);
      await kind.afterSave?.(target.id, values, trustId);
      closeForm();
    } catch (e) {
      setPageError(errorText(e, "Failed to update"));
    }
  };

  const save = () => {
    if (editTarget === null) void saveNew();
    else if (trustId) void saveEdit(editTarget);
  };

  const askDelete = (record: EntityRecord) => {
    askConfirm({
      message: "Are you sure you want to delete this item?",
      onConfirm: async () => {
        try {
          await useAppStore.getState().deleteEntity(entityType, record.id, trustId);
        } catch (e) {
          setPageError(errorText(e, "Failed to delete"));
        }
        clearConfirm();
      },
    });
  };

  const Fields = kind.Fields;
  return (
    <div>
      <ErrorBanner error={pageError} />
      {list.length === 0 ? (
        <p className="text-center text-gray-500 dark:text-gray-400 py-6">No {kind.tab} added yet</p>
      ) : (
        <div className="grid grid-cols-1 md:grid-cols-2 gap-4 mb-4">
          {list.map((record) => (
            <div key={record.id} className="entity-card border border-gray-200 dark:border-gray-700 rounded-lg p-4 min-w-0">
              <div className="flex items-start justify-between gap-2 mb-2">
                <h3 className="card-title font-semibold text-gray-900 dark:text-white break-words min-w-0">
                  {kind.cardTitle ? kind.cardTitle(record) : text(record, "name") || "Unnamed"}
                </h3>
                <div className="flex gap-1 shrink-0">
                  {kind.tab === "grantors" && (
                    <button
                      type="button"
                      onClick={() => navigate(`/trust/${trustId}/versions/${record.id}`)}
                      className="px-2 py-1 text-xs rounded bg-purple-100 text-purple-700 hover:bg-purple-200"
                    >
                      History
                    </button>
                  )}
                  <button
                    type="button"
                    onClick={() => openEdit(record)}
                    className="px-2 py-1 text-xs rounded bg-blue-100 text-blue-700 hover:bg-blue-200"
                  >
                    Edit
                  </button>
                  <button
                    type="button"
                    onClick={() => askDelete(record)}
                    className="px-2 py-1 text-xs rounded bg-red-100 text-red-700 hover:bg-red-200"
                  >
                    Delete
                  </button>
                </div>
              </div>
              {kind.linesBeforeContact?.(record, kindCtx)}
              {kind.contactBlock && <ContactBlock record={record} revealed={revealed} toggleReveal={toggleReveal} />}
              {kind.linesAfterContact?.(record, kindCtx)}
            </div>
          ))}
        </div>
      )}

      {formOpen ? (
        <div className="entity-form bg-gray-50 dark:bg-gray-900 rounded-lg p-4 space-y-4">
          <Fields values={values} change={change} messages={messages} ctx={kindCtx} />
          <div className="flex gap-2">
            <button
              type="button"
              onClick={save}
              disabled={!kind.keyFieldFilled(values)}
              className="px-4 py-2 bg-blue-600 text-white rounded-lg hover:bg-blue-700 disabled:opacity-50 disabled:cursor-not-allowed"
            >
              {editTarget === null ? "Save" : "Update"}
            </button>
            <button
              type="button"
              onClick={closeForm}
              className="px-4 py-2 bg-gray-200 text-gray-800 rounded-lg hover:bg-gray-300 dark:bg-gray-700 dark:text-gray-200"
            >
              Cancel
            </button>
          </div>
        </div>
      ) : (
        <button
          type="button"
          onClick={openAdd}
          className="add-entity w-full py-3 border-2 border-dashed border-gray-300 dark:border-gray-600 rounded-lg text-gray-600 dark:text-gray-300 hover:border-blue-400 hover:text-blue-600"
        >
          + Add {kind.addWord}
        </button>
      )}
    </div>
  );
}

function ContactBlock({
  record,
  revealed,
  toggleReveal,
}: {
  record: EntityRecord;
  revealed: ReadonlySet<string>;
  toggleReveal: (key: string) => void;
}) {
  const lines = CONTACT_LINES.filter(({ key }) => text(record, key) !== "");
  if (lines.length === 0) return null;
  return (
    <div className="contact-block border-t border-gray-200 dark:border-gray-700 pt-2 mt-2 space-y-1 text-sm">
      {lines.map(({ key, label, visible }) => {
        const revealKey = `${record.id}-${key}`;
        const shown = revealed.has(revealKey);
        const value = text(record, key);
        return (
          <div key={key} className="flex items-center min-w-0" data-field={key}>
            <span className="text-gray-500 dark:text-gray-400 mr-1 shrink-0">{label}</span>
            <span className={`font-mono text-gray-800 dark:text-gray-200 ${key === "address" ? "truncate" : "break-all"}`}>
              {shown ? value : maskValue(value, visible)}
            </span>
            <RevealButton revealed={shown} onToggle={() => toggleReveal(revealKey)} />
          </div>
        );
      })}
    </div>
  );
}
