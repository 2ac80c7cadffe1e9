// The three-step path to a new trust: its details and tax identifier, its first parties (the
// trust and parties are stored when step 2 is left, by `useCreateTrustSave`), then its clauses in
// the terms editor. Step 3 is reached only once every part is stored.
import { useState } from "react";
import { useNavigate } from "react-router";
import type { Trust } from "../../bridge";
import { buttonClass } from "../../components/Button";
import { ErrorBanner } from "../../components/formParts";
import { Modal } from "../../components/Modal";
import { TermsTab } from "../../components/terms/TermsTab";
import { useLatest } from "../../components/useLatest";
import { taxIdSchema, validationProblems } from "../../lib/validation";
import { PartiesStep } from "./PartiesStep";
import { TrustDetailsStep } from "./TrustDetailsStep";
import { useCreateTrustSave } from "./useCreateTrustSave";
import { EMPTY_DETAILS, NO_PARTIES, detailsWaitingFor, type Details, type Parties } from "./wizardData";

const STEP_CAPTIONS = ["Type & State", "Add Parties", "Clauses"];

function Progress({ step }: { step: number }) {
  return (
    <div className="wizard-progress mb-6">
      <div className="flex items-center">
        {[1, 2, 3].map((n) => (
          <div key={n} className={`flex items-center ${n < 3 ? "flex-1" : ""}`}>
            <div
              data-step-circle={n}
              className={`flex h-8 w-8 items-center justify-center rounded-full text-sm font-semibold ${
                step >= n ? "bg-blue-600 text-white" : "bg-gray-200 text-gray-600 dark:bg-gray-700 dark:text-gray-300"
              }`}
            >
              {n}
            </div>
            {n < 3 && (
              <div className={`mx-2 h-1 flex-1 rounded ${step > n ? "bg-blue-600" : "bg-gray-200 dark:bg-gray-700"}`} />
            )}
          </div>
        ))}
      </div>
      <div className="mt-2 flex justify-between text-xs text-gray-600 dark:text-gray-400">
        {STEP_CAPTIONS.map((c) => (
          <span key={c}>{c}</span>
        ))}
      </div>
    </div>
  );
}

function ClausesStep({ trust }: { trust: Trust }) {
  const navigate = useNavigate();
  return (
    <div className="space-y-4">
      <p className="rounded-lg bg-blue-50 p-3 text-sm text-blue-800 dark:bg-blue-900/30 dark:text-blue-200">
        Customize the clauses that will be included in your trust document, then save and complete.
      </p>
      <TermsTab trustId={trust.id} showSections={{ documentEditor: true }} />
      <button type="button" onClick={() => navigate("/trusts")} className={buttonClass("confirm", "md", "font-medium")}>
        Save &amp; Complete Trust
      </button>
    </div>
  );
}

export default function CreateTrustWizard() {
  const navigate = useNavigate();
  const [step, setStep] = useState(1);
  const [details, setDetails] = useState<Details>(EMPTY_DETAILS);
  const [parties, setParties] = useState<Parties>(NO_PARTIES);
  const { saving, created, createError, dismissCreateError, problems, save } = useCreateTrustSave();
  // An unfinished identifier is reported when step 1 is left rather than dropped unseen later.
  const [taxIdError, setTaxIdError] = useState<string | undefined>(undefined);

  const updateDetails = (patch: Partial<Details>) => {
    setDetails((d) => ({ ...d, ...patch }));
    if ("taxId" in patch || "taxIdType" in patch) setTaxIdError(undefined);
  };

  const leaveDetails = () => {
    if (details.taxId !== "") {
      const problems = validationProblems(taxIdSchema, { type: details.taxIdType, value: details.taxId });
      if (problems.length > 0) {
        setTaxIdError(problems[0].message);
        return;
      }
    }
    setStep(2);
  };

  // An attempt runs while the user may still go back or edit: it moves on to step 3 only if the
  // wizard still shows what it stored. Otherwise the edits made meanwhile are not stored yet, and
  // the wizard stays where it is, for the next Next to store them.
  const shown = useLatest({ step, details, parties });
  const leaveParties = async () => {
    const attempt = { details, parties };
    if (!(await save(details, parties))) return;
    const now = shown.current;
    if (now.step === 2 && now.details === attempt.details && now.parties === attempt.parties) setStep(3);
  };

  const waitingFor = step === 1 ? detailsWaitingFor(details) : null;
  const canNext = !saving && (step === 2 || waitingFor === null);

  return (
    <div className="create-trust-wizard mx-auto max-w-3xl" data-screen="create-trust">
      <Progress step={step} />
      <div className="rounded-lg bg-white p-6 shadow dark:bg-gray-800">
        {step === 1 && <TrustDetailsStep details={details} update={updateDetails} taxIdError={taxIdError} />}
        {step === 2 && <PartiesStep parties={parties} setParties={setParties} />}
        {step === 3 && created && <ClausesStep trust={created} />}
        <div className="mt-6 flex items-center justify-between border-t border-gray-200 pt-4 dark:border-gray-700">
          {step === 1 ? (
            <button
              type="button"
              onClick={() => navigate("/trusts")}
              className="rounded-lg bg-gray-200 px-4 py-2 text-sm font-medium text-gray-800 hover:bg-gray-300 dark:bg-gray-700 dark:text-gray-100"
            >
              Cancel
            </button>
          ) : (
            <button
              type="button"
              onClick={() => setStep(step - 1)}
              className="rounded-lg bg-gray-200 px-4 py-2 text-sm font-medium text-gray-800 hover:bg-gray-300 dark:bg-gray-700 dark:text-gray-100"
            >
              Back
            </button>
          )}
          {step < 3 ? (
            <div className="flex items-center gap-3">
              {waitingFor !== null && (
                <p id="wizard-waiting" className="waiting-for text-sm text-gray-600 dark:text-gray-300">
                  {waitingFor}
                </p>
              )}
              <button
                type="button"
                disabled={!canNext}
                aria-describedby={waitingFor !== null ? "wizard-waiting" : undefined}
                onClick={() => (step === 1 ? leaveDetails() : void leaveParties())}
                className={buttonClass("primary", "md", "text-sm font-medium disabled:opacity-50")}
              >
                {saving ? "Creating..." : "Next"}
              </button>
            </div>
          ) : (
            <p className="text-sm text-gray-500 dark:text-gray-400">
              Trust created. Use "Save &amp; Complete Trust" button above to finish.
            </p>
          )}
        </div>
        {/* Under the buttons, not above the rows: a failure shown there moves nothing the pointer is on. */}
        {step === 2 && problems.length > 0 && (
          <div className="mt-4">
            <ErrorBanner error={problems.join("\n")} />
          </div>
        )}
      </div>
      <Modal
        isOpen={createError !== null}
        onClose={dismissCreateError}
        title="Error"
        message={createError ?? ""}
        icon="error"
      />
    </div>
  );
}
