// One clause of the trust's configuration in the clause editor: its name and inclusion, and when
// opened its wording, the vesting age of the vesting clause and the variables it uses.
import type { ClauseConfig, TemplateSummary } from "../../bridge";
import { VariableEditor } from "../VariableEditor";
import { VESTING_CLAUSE_ID, placeholderNames, vestingAgeOf, vestingClauseText } from "../../lib/terms";
import { variableDescription } from "../../lib/variableCatalog";
import { updateEntry, type ClauseChange } from "./useClauseConfig";

type Props = {
  entry: ClauseConfig;
  template: TemplateSummary | undefined;
  trustId: string;
  expanded: boolean;
  variablesOpen: boolean;
  onToggleExpanded: () => void;
  onToggleVariables: () => void;
  changeNow: (change: ClauseChange) => void;
  changeLater: (change: ClauseChange) => void;
};

export function ClauseCard(props: Props) {
  const { entry, template, trustId, expanded, variablesOpen, changeNow, changeLater } = props;
  const id = entry.clause_id;
  const name = template?.name ?? id;
  const defaultText = template?.default_terms ?? "";
  const text = entry.custom_text ?? defaultText;
  return (
    <div className="clause-card rounded-lg border border-gray-200 dark:border-gray-700" data-clause={id}>
      <div className="flex items-center justify-between px-3 py-2">
        <button
          type="button"
          className="clause-toggle flex items-center gap-2 text-left"
          onClick={props.onToggleExpanded}
        >
          <span className="text-xs text-gray-500 dark:text-gray-400">{expanded ? "▼" : "▶"}</span>
          <span className="font-medium text-gray-900 dark:text-white">{name}</span>
          {!entry.is_included && <span className="text-xs text-gray-500 dark:text-gray-400">(not included)</span>}
        </button>
        <label className="flex items-center gap-2 text-sm text-gray-700 dark:text-gray-300">
          Include
          <input
            type="checkbox"
            name="include"
            checked={entry.is_included}
            onChange={() => changeNow(updateEntry(id, (c) => ({ is_included: !c.is_included })))}
          />
        </label>
      </div>
      {entry.is_included && expanded && (
        <div className="space-y-2 border-t border-gray-200 px-3 py-3 dark:border-gray-700">
          <VariableEditor
            value={text}
            onChange={(t) => changeLater(updateEntry(id, () => ({ custom_text: t === "" ? null : t })))}
            className="max-h-[50vh] text-xs"
            ariaLabel={`Wording of ${name}`}
          />
          {id === VESTING_CLAUSE_ID && (
            <div className="flex items-center gap-3 rounded-lg bg-purple-50 p-3 dark:bg-purple-900/30">
              <label
                className="text-sm font-medium text-purple-900 dark:text-purple-200"
                htmlFor={`vesting-${trustId}`}
              >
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
                  changeLater(updateEntry(id, () => ({ custom_text: vestingClauseText(defaultText, e.target.value) })))
                }
                className="w-20 rounded border border-purple-300 bg-white px-2 py-1 text-sm text-gray-900 dark:border-purple-700 dark:bg-gray-700 dark:text-white"
              />
              <span className="text-xs text-purple-700 dark:text-purple-300">
                Age at which beneficiary becomes fully vested
              </span>
            </div>
          )}
          <div className="flex items-center justify-between text-sm">
            <button
              type="button"
              className="text-blue-600 hover:underline dark:text-blue-400"
              onClick={() => changeNow(updateEntry(id, () => ({ custom_text: null })))}
            >
              Reset to Default
            </button>
            <button
              type="button"
              className="text-gray-600 hover:underline dark:text-gray-300"
              onClick={props.onToggleVariables}
            >
              {variablesOpen ? "▼" : "▶"} Variables
            </button>
          </div>
          {variablesOpen && <ClauseVariables names={placeholderNames(defaultText)} />}
        </div>
      )}
    </div>
  );
}

function ClauseVariables({ names }: { names: string[] }) {
  return (
    <div className="clause-variables rounded bg-gray-50 p-2 text-xs dark:bg-gray-900">
      {names.length === 0 && <p className="text-gray-500 dark:text-gray-400">No variables used in this clause.</p>}
      {names.map((name, i) => (
        <div key={`${name}-${i}`}>
          <span className="font-mono text-blue-600 dark:text-blue-400">{`{{${name}}}`}</span>{" "}
          <span className="text-gray-600 dark:text-gray-300">{variableDescription(name) ?? "(no description)"}</span>
        </div>
      ))}
    </div>
  );
}
