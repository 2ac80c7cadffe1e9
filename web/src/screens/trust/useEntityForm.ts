// The entry form of one entity tab: which record it edits (or none, for a new one), its values
// and field messages, the checks before sending, and the store's create, update and delete.
import { useRef, useState } from "react";
import type { EntityType } from "../../bridge";
import { useAppStore } from "../../stores/appStore";
import { entityTypeForTab } from "../../lib/options";
import { firstMessageByField, validateEntityForCreate, validationProblems } from "../../lib/validation";
import type { FieldMessages } from "../../components/formParts";
import { saveWaitsFor, type EntityKind, type EntityRecord, type KindContext } from "./entityKind";
import { errorText } from "./pageState";

const merged = (values: unknown, patch: unknown) => ({ ...(values as object), ...(patch as object) });

export function useEntityForm(kind: EntityKind<unknown>, ctx: KindContext) {
  const entityType = entityTypeForTab(kind.tab) as EntityType;
  const [formOpen, setFormOpen] = useState(false);
  const [editTarget, setEditTarget] = useState<EntityRecord | null>(null);
  const editingId = useRef<string | null>(null); // the record the open form edits, if any
  const [values, setValues] = useState<unknown>(kind.defaults);
  const [messages, setMessages] = useState<FieldMessages>({});
  const { trustId, setPageError } = ctx;

  const change = (patch: Partial<unknown>, clears: string[] = []) => {
    setValues((v: unknown) => merged(v, patch));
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
      if (editingId.current === record.id) setValues((v: unknown) => merged(v, patch));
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
    if (saveWaitsFor(kind, values) !== null) return;
    const data = kind.addData(values);
    const problems = validateEntityForCreate(entityType, data);
    if (problems.length > 0) {
      setPageError(problems.map((p) => p.message).join(", "));
      return;
    }
    try {
      const id = await useAppStore.getState().createEntity(entityType, trustId, kind.createName(values), data);
      await kind.afterSave?.(String(id), values, trustId);
      setPageError(null);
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
      setPageError(null);
      closeForm();
    } catch (e) {
      setPageError(errorText(e, "Failed to update"));
    }
  };

  const save = () => {
    if (editTarget === null) void saveNew();
    else if (trustId) void saveEdit(editTarget);
  };

  // Resolves once the delete was tried; a failure is shown on the page.
  const remove = async (record: EntityRecord) => {
    try {
      await useAppStore.getState().deleteEntity(entityType, record.id, trustId);
      setPageError(null);
    } catch (e) {
      setPageError(errorText(e, "Failed to delete"));
    }
  };

  return { formOpen, editTarget, values, messages, change, openAdd, openEdit, closeForm, save, remove };
}
