// What each entity tab of the trust page supplies to the shared list-and-form mechanism: its
// form's defaults and fields, the objects it checks and sends, how a record loads into the form
// and the lines its cards show.
import type { ReactNode } from "react";
import type { ZodTypeAny } from "zod";
import type { FieldMessages } from "../../components/formParts";

export const ENTITY_TABS = [
  "beneficiaries",
  "trustees",
  "grantors",
  "representatives",
  "trust_protectors",
  "assets",
  "documents",
  "meeting_minutes",
] as const;
export type EntityTabKey = (typeof ENTITY_TABS)[number];

export type EntityRecord = { id: string } & Record<string, unknown>;
export type EntityLists = Record<EntityTabKey, EntityRecord[]>;

export type KindContext = {
  trustId: string;
  lists: EntityLists;
  editTargetId: string | null;
  allocationNames: ReadonlyMap<string, string>;
  // Null clears the form's error: its save went through.
  setPageError: (text: string | null) => void;
};

export type FieldsProps<V> = {
  values: V;
  // Applies a change and removes the messages of the given field keys.
  change: (patch: Partial<V>, clears?: string[]) => void;
  messages: FieldMessages;
  ctx: KindContext;
};

export interface EntityKind<V> {
  tab: EntityTabKey;
  addWord: string;
  schema: ZodTypeAny;
  // Documents are checked only when added.
  checkOnUpdate: boolean;
  // People and assets show the e-mail/phone/address/account block on their cards.
  contactBlock: boolean;
  defaults: () => V;
  keyFieldFilled: (v: V) => boolean;
  // What a disabled Save waits for, as the sentence shown beside it, when it is more than a name.
  waitsFor?: (v: V) => string | null;
  validationObject: (v: V) => Record<string, unknown>;
  createName: (v: V) => string;
  addData: (v: V) => Record<string, unknown>;
  updateData: (v: V) => Record<string, unknown>;
  load: (record: EntityRecord) => V;
  // Work started by "Edit" that answers later (an asset's linked beneficiaries).
  afterLoad?: (record: EntityRecord, change: (patch: Partial<V>) => void) => void;
  // Work after a successful save, with the saved entity's id (an asset's beneficiary links).
  afterSave?: (id: string, v: V, trustId: string) => Promise<void>;
  cardTitle?: (record: EntityRecord) => string;
  linesBeforeContact?: (record: EntityRecord, ctx: KindContext) => ReactNode;
  linesAfterContact?: (record: EntityRecord, ctx: KindContext) => ReactNode;
  Fields: (props: FieldsProps<V>) => ReactNode;
}

// Lets the tab table hold kinds of different form types.
export function defineKind<V>(kind: EntityKind<V>): EntityKind<unknown> {
  return kind as unknown as EntityKind<unknown>;
}

// What the form's Save waits for, or null when it may be pressed.
export function saveWaitsFor<V>(kind: EntityKind<V>, values: V): string | null {
  return kind.waitsFor?.(values) ?? (kind.keyFieldFilled(values) ? null : "Save waits for a name.");
}
