// One entity tab of the trust page: the cards of the tab's list, the entry form for adding and
// editing, and deletion after a confirmation. The page mounts one per tab, so leaving a tab
// drops the form as its "Cancel" does. The form's data live in `useEntityForm`.
import { memo, useCallback, useId, useLayoutEffect, useMemo, useRef } from "react";
import { useNavigate } from "react-router";
import { Button } from "../../components/Button";
import { ErrorBanner } from "../../components/formParts";
import { VirtualGrid, type ColumnSteps, type ListItemProps } from "../../components/VirtualGrid";
import { saveWaitsFor, type EntityKind, type EntityRecord, type KindContext } from "./entityKind";
import { ContactBlock } from "./entityCardParts";
import { text } from "./entityValues";
import type { PendingConfirm } from "./pageState";
import { useEntityForm } from "./useEntityForm";

export { RevealButton } from "./entityCardParts";

type Props = {
  kind: EntityKind<unknown>;
  ctx: KindContext;
  pageError: string | null;
  revealed: ReadonlySet<string>;
  toggleReveal: (key: string) => void;
  askConfirm: (pending: PendingConfirm) => void;
  clearConfirm: () => void;
};

const cardButton = "px-2 py-1 text-xs rounded";

// One column, two from Tailwind's `md:`.
const COLUMN_STEPS: ColumnSteps = [{ minWidth: 768, columns: 2 }];
const ROW_GAP = 16;
const CARD_HEIGHT = 100;

type CardProps = {
  record: EntityRecord;
  itemProps: ListItemProps;
  kind: EntityKind<unknown>;
  kindCtx: KindContext;
  revealed: ReadonlySet<string>;
  toggleReveal: (key: string) => void;
  onHistory: (record: EntityRecord) => void;
  onEdit: (record: EntityRecord) => void;
  onDelete: (record: EntityRecord) => void;
};

// Drawn again only when what it shows changes, not when the form below is typed into.
const EntityCard = memo(function EntityCard(props: CardProps) {
  const { record, itemProps, kind, kindCtx, revealed, toggleReveal, onHistory, onEdit, onDelete } = props;
  return (
    <div {...itemProps} className="entity-card border border-gray-200 dark:border-gray-700 rounded-lg p-4 min-w-0">
      <div className="flex items-start justify-between gap-2 mb-2">
        <h3 className="card-title font-semibold text-gray-900 dark:text-white break-words min-w-0">
          {kind.cardTitle ? kind.cardTitle(record) : text(record, "name") || "Unnamed"}
        </h3>
        <div className="flex gap-1 shrink-0">
          {kind.tab === "grantors" && (
            <button
              type="button"
              onClick={() => onHistory(record)}
              className={`${cardButton} bg-purple-100 text-purple-700 hover:bg-purple-200 dark:bg-purple-900/40 dark:text-purple-300 dark:hover:bg-purple-900/60`}
            >
              History
            </button>
          )}
          <button
            type="button"
            onClick={() => onEdit(record)}
            className={`${cardButton} bg-blue-100 text-blue-700 hover:bg-blue-200 dark:bg-blue-900/40 dark:text-blue-300 dark:hover:bg-blue-900/60`}
          >
            Edit
          </button>
          <button
            type="button"
            onClick={() => onDelete(record)}
            className={`${cardButton} bg-red-100 text-red-700 hover:bg-red-200 dark:bg-red-900/40 dark:text-red-300 dark:hover:bg-red-900/60`}
          >
            Delete
          </button>
        </div>
      </div>
      {kind.linesBeforeContact?.(record, kindCtx)}
      {kind.contactBlock && <ContactBlock record={record} revealed={revealed} toggleReveal={toggleReveal} />}
      {kind.linesAfterContact?.(record, kindCtx)}
    </div>
  );
});

const recordKey = (record: EntityRecord) => record.id;

// A function that stays the same across renders and always calls the latest `call`.
function useSteady<A extends unknown[]>(call: (...args: A) => void): (...args: A) => void {
  const latest = useRef(call);
  useLayoutEffect(() => {
    latest.current = call;
  });
  return useCallback((...args: A) => latest.current(...args), []);
}

export default function EntityTab({ kind, ctx, pageError, revealed, toggleReveal, askConfirm, clearConfirm }: Props) {
  const navigate = useNavigate();
  const form = useEntityForm(kind, ctx);
  const waitingId = useId();
  const { editTarget, values } = form;
  const list = ctx.lists[kind.tab];
  const editTargetId = editTarget?.id ?? null;
  const kindCtx: KindContext = useMemo(() => ({ ...ctx, editTargetId }), [ctx, editTargetId]);

  const askDelete = useSteady((record: EntityRecord) => {
    askConfirm({
      message: "Are you sure you want to delete this item?",
      onConfirm: async () => {
        await form.remove(record);
        clearConfirm();
      },
    });
  });
  const openEdit = useSteady(form.openEdit);
  const openHistory = useSteady((record: EntityRecord) => navigate(`/trust/${ctx.trustId}/versions/${record.id}`));
  const card = useCallback(
    (record: EntityRecord, itemProps: ListItemProps) => (
      <EntityCard
        record={record}
        itemProps={itemProps}
        kind={kind}
        kindCtx={kindCtx}
        revealed={revealed}
        toggleReveal={toggleReveal}
        onHistory={openHistory}
        onEdit={openEdit}
        onDelete={askDelete}
      />
    ),
    [kind, kindCtx, revealed, toggleReveal, openHistory, openEdit, askDelete],
  );

  const Fields = kind.Fields;
  const waitingFor = saveWaitsFor(kind, values);
  return (
    <div>
      <ErrorBanner error={pageError} />
      {list.length === 0 ? (
        <p className="text-center text-gray-500 dark:text-gray-400 py-6">No {kind.tab} added yet</p>
      ) : (
        <VirtualGrid
          items={list}
          itemKey={recordKey}
          renderItem={card}
          steps={COLUMN_STEPS}
          rowClassName="grid grid-cols-1 md:grid-cols-2 gap-4"
          rowGap={ROW_GAP}
          estimateRowHeight={CARD_HEIGHT}
          label={kind.tab.replace("_", " ")}
          className="mb-4"
        />
      )}

      {form.formOpen ? (
        <div className="entity-form bg-gray-50 dark:bg-gray-900 rounded-lg p-4 space-y-4">
          <Fields values={values} change={form.change} messages={form.messages} ctx={kindCtx} />
          <div className="flex items-center gap-2">
            <Button
              onClick={form.save}
              disabled={waitingFor !== null}
              aria-describedby={waitingFor !== null ? waitingId : undefined}
              className="disabled:opacity-50 disabled:cursor-not-allowed"
            >
              {editTarget === null ? "Save" : "Update"}
            </Button>
            <Button tone="secondary" onClick={form.closeForm}>
              Cancel
            </Button>
            {waitingFor !== null && (
              <p id={waitingId} className="waiting-for text-sm text-gray-600 dark:text-gray-300">
                {waitingFor}
              </p>
            )}
          </div>
        </div>
      ) : (
        <button
          type="button"
          onClick={form.openAdd}
          className="add-entity w-full py-3 border-2 border-dashed border-gray-300 dark:border-gray-600 rounded-lg text-gray-600 dark:text-gray-300 hover:border-blue-400 hover:text-blue-600"
        >
          + Add {kind.addWord}
        </button>
      )}
    </div>
  );
}
