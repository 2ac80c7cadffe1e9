// The data of the clause editor: the template catalogue, the trust's clause configuration and
// its amendment clauses, loaded when the editor opens; every change stored (at once, or a delay
// after the last keystroke of a wording change) and followed by a fresh assembly of the terms,
// stored and handed back.
import { useEffect, useRef, useState } from "react";
import type { ClauseConfig, TemplateSummary } from "../../bridge";
import {
  generateTerms,
  getAmendmentClausesForTerms,
  getClauseConfigs,
  getTemplates,
  saveClauseConfigs,
  toggleAmendmentClauseInTerms,
  updateTrustTerms,
  type TermsAmendmentClause,
} from "../../bridge/terms";
import { getTrust } from "../../bridge/trusts";
import { errorText } from "../../stores/appStore";
import { defaultClauseConfig } from "../../lib/terms";
import { useConfirm } from "../useConfirm";
import { useLatest } from "../useLatest";
import type { SaveStatus } from "./StatusIndicator";

export const CLAUSE_SAVE_DELAY_MS = 3000;
export const SYNCED_SHOWN_MS = 2000;
export const REPLACE_EDITS_QUESTION = "Changing clauses rebuilds the document and replaces your edits to it. Continue?";

export type ClauseChange = (list: ClauseConfig[]) => ClauseConfig[];

type Options = {
  trustId: string;
  isOpen: boolean;
  onTermsUpdated: (terms: string) => void;
  // Told when a rebuild of the terms begins; what it returns takes the rebuilt text once stored
  // (null when the rebuild failed) in place of `onTermsUpdated`.
  beginRebuild?: () => (terms: string | null) => void;
  // The terms text the owner shows, which may hold edits not stored yet.
  shownTerms?: string;
};

export function useClauseConfig({ trustId, isOpen, onTermsUpdated, beginRebuild, shownTerms }: Options) {
  const [templates, setTemplates] = useState<TemplateSummary[]>([]);
  const [config, setConfigState] = useState<ClauseConfig[]>([]);
  const configRef = useRef<ClauseConfig[]>([]);
  const [amendmentClauses, setAmendmentClauses] = useState<TermsAmendmentClause[]>([]);
  // The clauses shown closed: all of them as loaded; one added later starts open.
  const [collapsed, setCollapsed] = useState<Set<string>>(new Set());
  const [loading, setLoading] = useState(false);
  // A configuration that could not be read is never replaced: the editor shows why and offers no
  // change, since any change would store a list built without the user's clauses.
  const [loadError, setLoadError] = useState<string | null>(null);
  const [sync, setSync] = useState<SaveStatus>("idle");
  const saveTimer = useRef<number | null>(null);
  const syncTimer = useRef<number | null>(null);
  const termsUpdated = useLatest(onTermsUpdated);
  const rebuildBegun = useLatest(beginRebuild);
  const trustIdRef = useLatest(trustId);
  const ownerTerms = useLatest(shownTerms);
  // The list as last loaded or stored: what a refused delayed change goes back to.
  const storedList = useRef<ClauseConfig[]>([]);
  const { confirm, confirmState, cancel } = useConfirm();

  const setConfig = (list: ClauseConfig[]) => {
    configRef.current = list;
    setConfigState(list);
  };

  // Every store of the clauses assembles the terms afresh and stores them over the old ones. When
  // the stored terms are not what the stored clauses assemble to, the user has edited them by
  // hand; so too when the owner shows a text that is neither (edits not stored yet). Those edits
  // are replaced only when the user agrees. A check that cannot be made asks as well.
  const mayReplaceTerms = async (forTrust: string): Promise<boolean> => {
    try {
      const trust = await getTrust({ id: forTrust });
      const stored = trust.terms ?? "";
      const showing = forTrust === trustIdRef.current ? (ownerTerms.current ?? "") : "";
      const unstored = showing.trim() !== "" && showing !== stored;
      if (stored.trim() === "" && !unstored) return true;
      const assembled = await generateTerms({ trustId: forTrust });
      const editedStored = stored.trim() !== "" && stored !== assembled;
      const editedShown = unstored && showing !== assembled;
      if (!editedStored && !editedShown) return true;
    } catch (e) {
      console.error("Failed to compare the terms with their clauses:", errorText(e));
    }
    return confirm(REPLACE_EDITS_QUESTION);
  };

  useEffect(
    () => () => {
      if (saveTimer.current !== null) window.clearTimeout(saveTimer.current);
      if (syncTimer.current !== null) window.clearTimeout(syncTimer.current);
    },
    [],
  );

  // A delayed store belongs to the trust it was typed for.
  useEffect(
    () => () => {
      if (saveTimer.current !== null) window.clearTimeout(saveTimer.current);
      saveTimer.current = null;
    },
    [trustId],
  );

  useEffect(() => {
    if (!isOpen) return;
    let current = true;
    const takeList = (list: ClauseConfig[]) => {
      storedList.current = list;
      setConfig(list);
      setCollapsed(new Set(list.map((c) => c.clause_id)));
    };
    void (async () => {
      setLoading(true);
      setLoadError(null);
      try {
        const list = await getTemplates();
        if (!current) return;
        setTemplates(list);
      } catch (e) {
        console.error("Failed to load templates:", errorText(e));
      }
      let stored: ClauseConfig[] | null = null;
      try {
        stored = await getClauseConfigs({ trustId });
      } catch (e) {
        if (!current) return;
        console.error("Failed to load clause configuration:", errorText(e));
        setLoadError(`Failed to load clause configuration: ${errorText(e)}`);
        setLoading(false);
        return;
      }
      if (!current) return;
      if (stored.length > 0) {
        takeList(stored);
      } else {
        console.warn("No saved clause configs found, using defaults:", "the trust has none stored");
        try {
          const fresh = await getTemplates();
          let type = "living";
          try {
            const trust = await getTrust({ id: trustId });
            if (trust.type) type = trust.type;
          } catch (e) {
            console.warn("Could not fetch trust type for clause filtering:", errorText(e));
          }
          if (!current) return;
          takeList(defaultClauseConfig(fresh, type));
        } catch (e) {
          console.error("Failed to load default clauses:", errorText(e));
        }
      }
      try {
        const clauses = await getAmendmentClausesForTerms({ trustId });
        if (current) setAmendmentClauses(clauses);
      } catch (e) {
        console.warn("Failed to load amendment clauses:", errorText(e));
      }
      if (current) setLoading(false);
    })();
    return () => {
      current = false;
    };
  }, [isOpen, trustId]);

  // The owner shows the rebuilt text only while it still shows the trust it was rebuilt for.
  const regenerate = async (forTrust: string) => {
    const begun = rebuildBegun.current;
    const handBack =
      begun !== undefined && forTrust === trustIdRef.current
        ? begun()
        : (terms: string | null) => {
            if (terms !== null && forTrust === trustIdRef.current) termsUpdated.current(terms);
          };
    try {
      const terms = await generateTerms({ trustId: forTrust });
      await updateTrustTerms({ trustId: forTrust, terms });
      handBack(terms);
    } catch (e) {
      handBack(null);
      throw e;
    }
  };

  const saveAndSync = async (list: ClauseConfig[], forTrust: string, failure: string) => {
    if (syncTimer.current !== null) window.clearTimeout(syncTimer.current);
    setSync("saving");
    try {
      await saveClauseConfigs(forTrust, list);
      if (forTrust === trustIdRef.current) storedList.current = list;
      await regenerate(forTrust);
      setSync("saved");
      syncTimer.current = window.setTimeout(() => setSync("idle"), SYNCED_SHOWN_MS);
    } catch (e) {
      console.error(failure, errorText(e));
      setSync("idle");
    }
  };

  // The change is applied to the list as it is once the question is answered, so that changes
  // made while an earlier one waited are kept.
  const changeNow = async (change: ClauseChange) => {
    const forTrust = trustId;
    if (!(await mayReplaceTerms(forTrust))) return;
    const list = change(configRef.current);
    setConfig(list);
    void saveAndSync(list, forTrust, "Save and sync failed:");
  };

  const changeLater = (change: ClauseChange) => {
    setConfig(change(configRef.current));
    if (saveTimer.current !== null) window.clearTimeout(saveTimer.current);
    const forTrust = trustId;
    saveTimer.current = window.setTimeout(() => {
      saveTimer.current = null;
      if (configRef.current.length === 0) return;
      void (async () => {
        if (await mayReplaceTerms(forTrust)) {
          void saveAndSync(configRef.current, forTrust, "Debounced save failed:");
        } else if (forTrust === trustIdRef.current) {
          // Refused: the wording goes back to what is stored, so what is shown is what is kept.
          setConfig(storedList.current);
        }
      })();
    }, CLAUSE_SAVE_DELAY_MS);
  };

  const toggleGlobal = (template: TemplateSummary) =>
    void changeNow((list) =>
      list.some((c) => c.clause_id === template.id)
        ? list.filter((c) => c.clause_id !== template.id)
        : [
            ...list,
            {
              clause_id: template.id,
              category: "amendment",
              is_included: true,
              custom_text: null,
              order: list.length + 1,
            },
          ],
    );

  const toggleAmendmentClause = async (clause: TermsAmendmentClause) => {
    const isIncluded = !clause.is_included_in_terms;
    if (!(await mayReplaceTerms(trustId))) return;
    try {
      await toggleAmendmentClauseInTerms({ clauseId: clause.id, isIncluded });
    } catch (e) {
      console.error("Failed to toggle amendment clause:", errorText(e));
      return;
    }
    setAmendmentClauses((list) =>
      list.map((c) => (c.id === clause.id ? { ...c, is_included_in_terms: isIncluded } : c)),
    );
    try {
      await regenerate(trustId);
    } catch (e) {
      console.error("Failed to regenerate terms:", errorText(e));
    }
  };

  return {
    templates,
    config,
    collapsed,
    setCollapsed,
    amendmentClauses,
    loading,
    loadError,
    sync,
    changeNow,
    changeLater,
    toggleGlobal,
    toggleAmendmentClause,
    question: confirmState,
    cancelQuestion: cancel,
  };
}

// The change of one entry of the list.
export const updateEntry =
  (clauseId: string, patch: (entry: ClauseConfig) => Partial<ClauseConfig>): ClauseChange =>
  (list) =>
    list.map((c) => (c.clause_id === clauseId ? { ...c, ...patch(c) } : c));
