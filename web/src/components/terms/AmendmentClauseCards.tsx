// The clause editor's amendment tab: the trust's amendment clauses and the global amendment
// clauses of the catalogue, each with its inclusion in the terms.
import type { ReactNode } from "react";
import type { ClauseConfig, TemplateSummary } from "../../bridge";
import type { TermsAmendmentClause } from "../../bridge/terms";

const cardClass = "rounded-lg border border-amber-200 bg-amber-50 p-3 dark:border-amber-800 dark:bg-amber-900/20";
const notIncluded = <span className="text-xs text-gray-500 dark:text-gray-400">(not included)</span>;

type Props = {
  amendmentClauses: TermsAmendmentClause[];
  globalClauses: TemplateSummary[];
  config: ClauseConfig[];
  onToggleAmendmentClause: (clause: TermsAmendmentClause) => void;
  onToggleGlobal: (template: TemplateSummary) => void;
};

export function AmendmentClauseCards({ amendmentClauses, globalClauses, config, ...toggles }: Props) {
  return (
    <>
      {amendmentClauses.length === 0 && globalClauses.length === 0 && (
        <p className="py-4 text-center text-sm text-gray-500 dark:text-gray-400">
          No amendment clauses yet. Create one from the Amendments page.
        </p>
      )}
      {amendmentClauses.map((c) => (
        <div key={c.id} className={`amendment-clause-card ${cardClass}`} data-amendment-clause={c.id}>
          <CardHead
            name={c.amendment_name || "Amendment Clause"}
            badge={
              <span className="rounded bg-amber-200 px-1.5 py-0.5 text-xs text-amber-900 dark:bg-amber-900/40 dark:text-amber-300">
                Amendment
              </span>
            }
            included={c.is_included_in_terms}
            onToggle={() => toggles.onToggleAmendmentClause(c)}
          />
          {c.is_included_in_terms && <ClauseText text={c.new_text ?? ""} />}
        </div>
      ))}
      {globalClauses.map((t) => {
        const included = config.some((c) => c.clause_id === t.id);
        return (
          <div key={t.id} className={`global-clause-card ${cardClass}`} data-global-clause={t.id}>
            <CardHead
              name={t.name}
              badge={
                <span className="rounded bg-purple-200 px-1.5 py-0.5 text-xs text-purple-900 dark:bg-purple-900/40 dark:text-purple-300">
                  Global
                </span>
              }
              included={included}
              onToggle={() => toggles.onToggleGlobal(t)}
            />
            {included && <ClauseText text={t.default_terms || "(no text)"} />}
          </div>
        );
      })}
    </>
  );
}

function CardHead(props: { name: string; badge: ReactNode; included: boolean; onToggle: () => void }) {
  return (
    <div className="flex items-center justify-between">
      <div className="flex items-center gap-2">
        <span>📋</span>
        <span className="font-medium text-gray-900 dark:text-white">{props.name}</span>
        {props.badge}
        {!props.included && notIncluded}
      </div>
      <label className="flex items-center gap-2 text-sm">
        Include
        <input type="checkbox" name="include" checked={props.included} onChange={props.onToggle} />
      </label>
    </div>
  );
}

function ClauseText({ text }: { text: string }) {
  return <p className="mt-2 whitespace-pre-wrap font-mono text-xs text-gray-700 dark:text-gray-300">{text}</p>;
}
