// "Add/Remove Clauses": the trust's clause configuration by category, the amendment clauses and
// the global amendment clauses. Every change is stored (at once, or 3 s after the last keystroke
// of a wording change) and followed by a fresh assembly of the terms, stored and handed back.
import { useEffect, useId, useRef, useState } from "react";
import { callCommand, type ClauseConfig, type TemplateSummary } from "../../bridge";
import { errorText } from "../../stores/appStore";
import { VariableEditor } from "../../components/VariableEditor";
import {
  CLAUSE_TABS,
  VESTING_CLAUSE_ID,
  defaultClauseConfig,
  parseStoredClauseConfig,
  placeholderNames,
  vestingAgeOf,
  vestingClauseText,
} from "../../lib/terms";
import { variableDescription } from "../../lib/variableCatalog";
import { DialogFooter, DialogHeader } from "./DialogParts";
import { StatusIndicator, type SaveStatus } from "./StatusIndicator";
import Backdrop from "../../components/Backdrop";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { useConfirm } from "../../components/useConfirm";

export const CLAUSE_SAVE_DELAY_MS = 3000;
const SYNCED_SHOWN_MS = 2000;
export const REPLACE_EDITS_QUESTION = "Changing clauses rebuilds the document and replaces your edits to it. Continue?";

type TermsAmendmentClause = {
  id: string;
  amendment_name?: string | null;
  new_text?: string | null;
  is_included_in_terms: boolean;
};

export type ClauseConfigEditorProps = {
  trustId: string;
  isOpen: boolean;
  onClose: () => void;
  onTermsUpdated: (terms: string) => void;
  // The terms text the owner shows, which may hold edits not stored yet.
  shownTerms?: string;
};

export function ClauseConfigEditor({ trustId, isOpen, onClose, onTermsUpdated, shownTerms }: ClauseConfigEditorProps) {
  const [templates, setTemplates] = useState<TemplateSummary[]>([]);
  const [config, setConfigState] = useState<ClauseConfig[]>([]);
  const configRef = useRef<ClauseConfig[]>([]);
  const [amendmentClauses, setAmendmentClauses] = useState<TermsAmendmentClause[]>([]);
  const [activeTab, setActiveTab] = useState<string>("core");
  const [collapsed, setCollapsed] = useState<Set<string>>(new Set());
  const [openVariables, setOpenVariables] = useState<Set<string>>(new Set());
  const [loading, setLoading] = useState(false);
  // A configuration that could not be read is never replaced: the editor shows why and offers no
  // change, since any change would store a list built without the user's clauses.
  const [loadError, setLoadError] = useState<string | null>(null);
  const [sync, setSync] = useState<SaveStatus>("idle");
  const saveTimer = useRef<number | null>(null);
  const syncTimer = useRef<number | null>(null);
  const termsUpdated = useRef(onTermsUpdated);
  termsUpdated.current = onTermsUpdated;
  const trustIdRef = useRef(trustId);
  trustIdRef.current = trustId;
  const ownerTerms = useRef(shownTerms);
  ownerTerms.current = shownTerms;
  // The list as last loaded or stored: what a refused delayed change goes back to.
  const storedList = useRef<ClauseConfig[]>([]);
  const { confirm, confirmState, cancel } = useConfirm();
  const titleId = useId();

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
      const trust = await callCommand("get_trust", { id: forTrust });
      const stored = trust.terms ?? "";
      const showing = forTrust === trustIdRef.current ? (ownerTerms.current ?? "") : "";
      const unstored = showing.trim() !== "" && showing !== stored;
      if (stored.trim() === "" && !unstored) return true;
      const assembled = await callCommand("generate_terms_command", { trustId: forTrust });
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
    void (async () => {
      setLoading(true);
      setLoadError(null);
      let list = templates;
      try {
        list = await callCommand("get_templates");
        if (!current) return;
        setTemplates(list);
      } catch (e) {
        console.error("Failed to load templates:", errorText(e));
      }
      let stored: ClauseConfig[] | null = null;
      try {
        stored = parseStoredClauseConfig(await callCommand("get_trust_clause_configs", { trustId }));
      } catch (e) {
        if (!current) return;
        console.error("Failed to load clause configuration:", errorText(e));
        setLoadError(`Failed to load clause configuration: ${errorText(e)}`);
        setLoading(false);
        return;
      }
      if (!current) return;
      if (stored.length > 0) {
        storedList.current = stored;
        setConfig(stored);
        setCollapsed(new Set(stored.map((c) => c.clause_id)));
      } else {
        console.warn("No saved clause configs found, using defaults:", "the trust has none stored");
        try {
          const fresh = await callCommand("get_templates");
          let type = "living";
          try {
            const trust = await callCommand("get_trust", { id: trustId });
            if (trust.type) type = trust.type;
          } catch (e) {
            console.warn("Could not fetch trust type for clause filtering:", errorText(e));
          }
          if (!current) return;
          const defaults = defaultClauseConfig(fresh, type);
          storedList.current = defaults;
          setConfig(defaults);
          setCollapsed(new Set(defaults.map((c) => c.clause_id)));
        } catch (e) {
          console.error("Failed to load default clauses:", errorText(e));
        }
      }
      try {
        const text = await callCommand("get_amendment_clauses_for_terms", { trustId });
        const parsed: unknown = JSON.parse(text);
        if (current) setAmendmentClauses(Array.isArray(parsed) ? (parsed as TermsAmendmentClause[]) : []);
      } catch (e) {
        console.warn("Failed to load amendment clauses:", errorText(e));
      }
      if (current) setLoading(false);
    })();
    return () => {
      current = false;
    };
    // The template list is read for its last value only; loading again for it would loop.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen, trustId]);

  const regenerate = async (forTrust: string) => {
    const terms = await callCommand("generate_terms_command", { trustId: forTrust });
    await callCommand("update_trust_terms", { trustId: forTrust, terms });
    termsUpdated.current(terms);
  };

  const saveAndSync = async (list: ClauseConfig[], forTrust: string, failure: string) => {
    if (syncTimer.current !== null) window.clearTimeout(syncTimer.current);
    setSync("saving");
    try {
      await callCommand("save_trust_clause_configs", { trustId: forTrust, clauses: JSON.stringify(list) });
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
  const changeNow = async (change: (list: ClauseConfig[]) => ClauseConfig[]) => {
    const forTrust = trustId;
    if (!(await mayReplaceTerms(forTrust))) return;
    const list = change(configRef.current);
    setConfig(list);
    void saveAndSync(list, forTrust, "Save and sync failed:");
  };

  const changeLater = (list: ClauseConfig[]) => {
    setConfig(list);
    if (saveTimer.current !== null) window.clearTimeout(saveTimer.current);
    const forTrust = trustId;
    saveTimer.current = window.setTimeout(() => {
      saveTimer.current = null;
      const latest = configRef.current;
      if (latest.length === 0) return;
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

  const updateEntry = (clauseId: string, patch: (entry: ClauseConfig) => Partial<ClauseConfig>) => (list: ClauseConfig[]) =>
    list.map((c) => (c.clause_id === clauseId ? { ...c, ...patch(c) } : c));

  const templateOf = (id: string) => templates.find((t) => t.id === id);
  const globalClauses = templates.filter((t) => t.category === "amendment");

  const toggleGlobal = (template: TemplateSummary) =>
    void changeNow((list) =>
      list.some((c) => c.clause_id === template.id)
        ? list.filter((c) => c.clause_id !== template.id)
        : [...list, { clause_id: template.id, category: "amendment", is_included: true, custom_text: null, order: list.length + 1 }],
    );

  const toggleAmendmentClause = async (clause: TermsAmendmentClause) => {
    const isIncluded = !clause.is_included_in_terms;
    if (!(await mayReplaceTerms(trustId))) return;
    try {
      await callCommand("toggle_amendment_clause_in_terms", { clauseId: clause.id, isIncluded });
    } catch (e) {
      console.error("Failed to toggle amendment clause:", errorText(e));
      return;
    }
    setAmendmentClauses((list) => list.map((c) => (c.id === clause.id ? { ...c, is_included_in_terms: isIncluded } : c)));
    try {
      await regenerate(trustId);
    } catch (e) {
      console.error("Failed to regenerate terms:", errorText(e));
    }
  };

  const setEach = (ids: string[], collapse: boolean) =>
    setCollapsed((s) => {
      const next = new Set(s);
      ids.forEach((id) => (collapse ? next.add(id) : next.delete(id)));
      return next;
    });
  const flip = (set: (f: (s: Set<string>) => Set<string>) => void, id: string) =>
    set((s) => {
      const next = new Set(s);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  // The question may come from a delayed store that fires after the dialog was closed.
  const question = confirmState && (
    <ConfirmDialog message={confirmState.message} confirmText="Replace Edits" onConfirm={confirmState.onConfirm} onCancel={cancel} />
  );

  if (!isOpen) return question;

  const shown = config.filter((c) => c.category === activeTab);

  const clauseCard = (entry: ClauseConfig) => {
    const template = templateOf(entry.clause_id);
    const text = entry.custom_text ?? template?.default_terms ?? "";
    const expanded = !collapsed.has(entry.clause_id);
    const variablesOpen = openVariables.has(entry.clause_id);
    const used = placeholderNames(template?.default_terms ?? "");
    return (
      <div key={entry.clause_id} className="clause-card rounded-lg border border-gray-200 dark:border-gray-700" data-clause={entry.clause_id}>
        <div className="flex items-center justify-between px-3 py-2">
          <button type="button" className="clause-toggle flex items-center gap-2 text-left" onClick={() => flip(setCollapsed, entry.clause_id)}>
            <span className="text-xs text-gray-500 dark:text-gray-400">{expanded ? "▼" : "▶"}</span>
            <span className="font-medium text-gray-900 dark:text-white">{template?.name ?? entry.clause_id}</span>
            {!entry.is_included && <span className="text-xs text-gray-500 dark:text-gray-400">(not included)</span>}
          </button>
          <label className="flex items-center gap-2 text-sm text-gray-700 dark:text-gray-300">
            Include
            <input
              type="checkbox"
              name="include"
              checked={entry.is_included}
              onChange={() => void changeNow(updateEntry(entry.clause_id, (c) => ({ is_included: !c.is_included })))}
            />
          </label>
        </div>
        {entry.is_included && expanded && (
          <div className="space-y-2 border-t border-gray-200 px-3 py-3 dark:border-gray-700">
            <VariableEditor
              value={text}
              onChange={(t) => changeLater(updateEntry(entry.clause_id, () => ({ custom_text: t === "" ? null : t }))(configRef.current))}
              className="text-xs"
              ariaLabel={`Wording of ${template?.name ?? entry.clause_id}`}
            />
            {entry.clause_id === VESTING_CLAUSE_ID && (
              <div className="flex items-center gap-3 rounded-lg bg-purple-50 p-3 dark:bg-purple-900/30">
                <label className="text-sm font-medium text-purple-900 dark:text-purple-200" htmlFor={`vesting-${trustId}`}>
                  Vesting Age
                </label>
                <input
                  id={`vesting-${trustId}`}
                  type="number"
                  name="vesting_age"
                  min={18}
                  max={99}
                  placeholder="25"
                  value={vestingAgeOf(text)}
                  onChange={(e) =>
                    changeLater(
                      updateEntry(entry.clause_id, () => ({ custom_text: vestingClauseText(template?.default_terms ?? "", e.target.value) }))(
                        configRef.current,
                      ),
                    )
                  }
                  className="w-20 rounded border border-purple-300 bg-white px-2 py-1 text-sm text-gray-900 dark:border-purple-700 dark:bg-gray-700 dark:text-white"
                />
                <span className="text-xs text-purple-700 dark:text-purple-300">Age at which beneficiary becomes fully vested</span>
              </div>
            )}
            <div className="flex items-center justify-between text-sm">
              <button
                type="button"
                className="text-blue-600 hover:underline dark:text-blue-400"
                onClick={() => void changeNow(updateEntry(entry.clause_id, () => ({ custom_text: null })))}
              >
                Reset to Default
              </button>
              <button type="button" className="text-gray-600 hover:underline dark:text-gray-300" onClick={() => flip(setOpenVariables, entry.clause_id)}>
                {variablesOpen ? "▼" : "▶"} Variables
              </button>
            </div>
            {variablesOpen && (
              <div className="clause-variables rounded bg-gray-50 p-2 text-xs dark:bg-gray-900">
                {used.length === 0 && <p className="text-gray-500 dark:text-gray-400">No variables used in this clause.</p>}
                {used.map((name, i) => (
                  <div key={`${name}-${i}`}>
                    <span className="font-mono text-blue-600 dark:text-blue-400">{`{{${name}}}`}</span>{" "}
                    <span className="text-gray-600 dark:text-gray-300">{variableDescription(name) ?? "(no description)"}</span>
                  </div>
                ))}
              </div>
            )}
          </div>
        )}
      </div>
    );
  };

  const amendmentCards =
    activeTab !== "amendment" ? null : (
      <>
        {amendmentClauses.length === 0 && globalClauses.length === 0 && (
          <p className="py-4 text-center text-sm text-gray-500 dark:text-gray-400">No amendment clauses yet. Create one from the Amendments page.</p>
        )}
        {amendmentClauses.map((c) => (
          <div key={c.id} className="amendment-clause-card rounded-lg border border-amber-200 bg-amber-50 p-3 dark:border-amber-800 dark:bg-amber-900/20" data-amendment-clause={c.id}>
            <div className="flex items-center justify-between">
              <div className="flex items-center gap-2">
                <span>📋</span>
                <span className="font-medium text-gray-900 dark:text-white">{c.amendment_name || "Amendment Clause"}</span>
                <span className="rounded bg-amber-200 px-1.5 py-0.5 text-xs text-amber-900">Amendment</span>
                {!c.is_included_in_terms && <span className="text-xs text-gray-500 dark:text-gray-400">(not included)</span>}
              </div>
              <label className="flex items-center gap-2 text-sm">
                Include
                <input type="checkbox" name="include" checked={c.is_included_in_terms} onChange={() => void toggleAmendmentClause(c)} />
              </label>
            </div>
            {c.is_included_in_terms && <p className="mt-2 whitespace-pre-wrap font-mono text-xs text-gray-700 dark:text-gray-300">{c.new_text ?? ""}</p>}
          </div>
        ))}
        {globalClauses.map((t) => {
          const included = config.some((c) => c.clause_id === t.id);
          return (
            <div key={t.id} className="global-clause-card rounded-lg border border-amber-200 bg-amber-50 p-3 dark:border-amber-800 dark:bg-amber-900/20" data-global-clause={t.id}>
              <div className="flex items-center justify-between">
                <div className="flex items-center gap-2">
                  <span>📋</span>
                  <span className="font-medium text-gray-900 dark:text-white">{t.name}</span>
                  <span className="rounded bg-purple-200 px-1.5 py-0.5 text-xs text-purple-900">Global</span>
                  {!included && <span className="text-xs text-gray-500 dark:text-gray-400">(not included)</span>}
                </div>
                <label className="flex items-center gap-2 text-sm">
                  Include
                  <input type="checkbox" name="include" checked={included} onChange={() => toggleGlobal(t)} />
                </label>
              </div>
              {included && <p className="mt-2 whitespace-pre-wrap font-mono text-xs text-gray-700 dark:text-gray-300">{t.default_terms || "(no text)"}</p>}
            </div>
          );
        })}
      </>
    );

  return (
    <Backdrop testId="clause-editor">
      <div role="dialog" aria-modal="true" aria-labelledby={titleId} className="flex max-h-[85vh] w-full max-w-4xl flex-col rounded-lg bg-white shadow-xl dark:bg-gray-800">
        <DialogHeader title="Add/Remove Clauses" titleId={titleId} onClose={onClose} />
        <div className="clause-tabs flex flex-wrap gap-1 px-5 pt-3">
          {CLAUSE_TABS.map((t) => (
            <button
              type="button"
              key={t.id}
              data-tab={t.id}
              onClick={() => setActiveTab(t.id)}
              className={`rounded px-3 py-1.5 text-sm ${
                activeTab === t.id ? "bg-blue-600 text-white" : "bg-gray-100 text-gray-700 hover:bg-gray-200 dark:bg-gray-700 dark:text-gray-200"
              }`}
            >
              {t.label}
            </button>
          ))}
        </div>
        <div className="flex items-center gap-2 px-5 py-2 text-sm">
          <button type="button" className="text-blue-600 hover:underline dark:text-blue-400" onClick={() => setEach(shown.map((c) => c.clause_id), false)}>
            Expand All
          </button>
          <span className="text-gray-500 dark:text-gray-400" aria-hidden="true">|</span>
          <button type="button" className="text-blue-600 hover:underline dark:text-blue-400" onClick={() => setEach(shown.map((c) => c.clause_id), true)}>
            Collapse All
          </button>
          <span className="ml-auto">
            <StatusIndicator status={sync} busyText="Syncing..." doneText="Synced" />
          </span>
        </div>
        <div className="clause-list flex-1 space-y-2 overflow-y-auto px-5 pb-3">
          {loading ? (
            <p className="py-4 text-center text-sm text-gray-500 dark:text-gray-400">Loading clauses...</p>
          ) : loadError !== null ? (
            <p className="clause-load-error rounded bg-red-50 p-3 text-sm text-red-700 dark:bg-red-900/30 dark:text-red-300">{loadError}</p>
          ) : (
            <>
              {shown.map(clauseCard)}
              {amendmentCards}
            </>
          )}
        </div>
        <DialogFooter>
          <button type="button" onClick={onClose} className="rounded-lg bg-blue-600 px-4 py-2 text-sm font-medium text-white hover:bg-blue-700">
            Done
          </button>
        </DialogFooter>
      </div>
      {question}
    </Backdrop>
  );
}
