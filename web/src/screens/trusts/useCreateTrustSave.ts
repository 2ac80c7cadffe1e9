// The create-trust wizard's saving, run when step 2 is left: the trust (created the first time,
// brought up to date after that), its tax identifier and its parties. Every part is tried; each
// one that fails is reported by its own text and the wizard stays where it is, so that the next
// attempt stores what is still missing, once: the trust and the parties stored before are known
// and brought up to date, never created a second time.
import { useRef, useState } from "react";
import type { EntityType, Trust } from "../../bridge";
import { clearTrustTaxId, setTrustTaxId, updateTrust } from "../../bridge/trusts";
import { taxIdSchema, validationProblems } from "../../lib/validation";
import { errorText, useAppStore } from "../../stores/appStore";
import { partyEntities, type Details, type Parties } from "./wizardData";

const PARTY_LABELS: Record<string, string> = {
  grantor: "grantor",
  trustee: "trustee",
  beneficiary: "beneficiary",
  trust_protector: "trust protector",
};

// The entity a party row became, with the data last sent for it.
type StoredRow = { type: EntityType; id: string; sent: string };

export function useCreateTrustSave() {
  const [saving, setSaving] = useState(false);
  const [created, setCreated] = useState<Trust | null>(null);
  // A trust that could not be created is reported in the wizard's error dialog; what failed
  // after it, in the list shown on step 2.
  const [createError, setCreateError] = useState<string | null>(null);
  const [problems, setProblems] = useState<string[]>([]);
  const storedRows = useRef(new Map<number, StoredRow>());

  const storeTrust = async (details: Details): Promise<Trust> => {
    const effectiveDate = details.effectiveDate === "" ? undefined : details.effectiveDate;
    if (created === null) {
      return useAppStore.getState().createTrust(details.name, details.type, details.state, effectiveDate);
    }
    const trust = await updateTrust({
      id: created.id,
      name: details.name,
      trustType: details.type,
      state: details.state,
      // An emptied date is stored empty; one never given stays unset.
      effectiveDate: details.effectiveDate === "" && !created.effective_date ? null : details.effectiveDate,
      isDraft: null,
    });
    useAppStore.setState((s) => ({ trusts: s.trusts.map((t) => (t.id === trust.id ? trust : t)) }));
    return trust;
  };

  // The failure's text, or null when the identifier is stored (or rightly absent).
  const storeTaxId = async (trust: Trust, details: Details): Promise<string | null> => {
    if (details.taxId === "") {
      // An identifier stored by an earlier attempt and emptied since is taken away.
      if (created === null) return null;
      try {
        await clearTrustTaxId({ trustId: trust.id });
        return null;
      } catch (e) {
        console.error("Failed to save tax ID:", errorText(e));
        return `Failed to save tax ID: ${errorText(e)}`;
      }
    }
    const invalid = validationProblems(taxIdSchema, { type: details.taxIdType, value: details.taxId });
    if (invalid.length > 0) return `Failed to save tax ID: ${invalid[0].message}`;
    try {
      await setTrustTaxId({ trustId: trust.id, taxId: details.taxId });
      return null;
    } catch (e) {
      console.error("Failed to save tax ID:", errorText(e));
      return `Failed to save tax ID: ${errorText(e)}`;
    }
  };

  // The texts of the parties that could not be stored; the others are stored all the same.
  const storeParties = async (trust: Trust, parties: Parties): Promise<string[]> => {
    const rows = partyEntities(parties);
    const store = useAppStore.getState();
    const known = storedRows.current;
    const failed: string[] = [];
    const fail = (what: string, e: unknown) => {
      console.error("Failed to create some entities:", errorText(e));
      failed.push(`${what}: ${errorText(e)}`);
    };
    // Rows removed after they were stored take their entities with them, and so do rows whose
    // name has been emptied (a row without a name makes no party).
    const kept = new Set(rows.filter((r) => r.name !== "").map((r) => r.uid));
    for (const [uid, entity] of [...known]) {
      if (kept.has(uid)) continue;
      try {
        await store.deleteEntity(entity.type, entity.id, trust.id);
        known.delete(uid);
      } catch (e) {
        fail(`Failed to remove a ${PARTY_LABELS[entity.type]} taken off the list`, e);
      }
    }
    for (const { uid, type, name, data } of rows) {
      const entity = known.get(uid);
      const sent = JSON.stringify({ name, data });
      try {
        if (entity !== undefined) {
          if (entity.sent === sent) continue;
          await store.updateEntity(type, entity.id, trust.id, { name, ...data });
          known.set(uid, { ...entity, sent });
        } else if (name !== "") {
          const id = await store.createEntity(type, trust.id, name, data);
          known.set(uid, { type, id, sent });
        }
      } catch (e) {
        fail(`Failed to save ${PARTY_LABELS[type]} "${name}"`, e);
      }
    }
    return failed;
  };

  // True when the trust and every part of it are stored.
  const save = async (details: Details, parties: Parties): Promise<boolean> => {
    setSaving(true);
    setProblems([]);
    try {
      let trust: Trust;
      try {
        trust = await storeTrust(details);
      } catch (e) {
        console.error("Failed to create trust:", errorText(e));
        setCreateError(`Failed to create trust: ${errorText(e)}`);
        return false;
      }
      const taxIdProblem = await storeTaxId(trust, details);
      setCreated(trust);
      const failed = [...(taxIdProblem === null ? [] : [taxIdProblem]), ...(await storeParties(trust, parties))];
      setProblems(failed);
      return failed.length === 0;
    } finally {
      setSaving(false);
    }
  };

  return { saving, created, createError, dismissCreateError: () => setCreateError(null), problems, save };
}
