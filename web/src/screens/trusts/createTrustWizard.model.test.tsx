// @vitest-environment jsdom
// The create-trust wizard's saving as a state machine: random sequences of editing the details,
// adding, renaming and removing party rows, Next, Back, and the back end's stores succeeding,
// failing or answering late. After every step: the wizard never says "Trust created" unless the
// trust, its tax identifier and exactly its named parties are stored as shown; no part is ever
// created twice; an attempt in which a store failed shows its error. At the end, with the back
// end answering again, Next stores everything that was typed.
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import fc from "fast-check";
import { MemoryRouter } from "react-router";
import { describe, expect, it, vi } from "vitest";
import { initialAppState, useAppStore } from "../../stores/appStore";
import { explore, setUpModelTests } from "../../test/explore";
import { installFakeBridge } from "../../test/fakeBridge";
import CreateTrustWizard from "./CreateTrustWizard";

type Kind = "grantor" | "trustee" | "beneficiary";
const KINDS: Kind[] = ["grantor", "trustee", "beneficiary"];
const ADD_LABEL: Record<Kind, string> = {
  grantor: "+ Add Grantor",
  trustee: "+ Add Trustee",
  beneficiary: "+ Add Beneficiary",
};
type Part = "trust" | "tax" | "party";

type Model = {
  name: string;
  taxId: string;
  // The rows on step 2 in screen order within each kind; a row's name carries its own tag.
  rows: Record<Kind, { tag: number; name: string }[]>;
  // Per section, the last row removed that held a name and its place, while Undo can bring it back.
  removed: Partial<Record<Kind, { row: { tag: number; name: string }; index: number }>>;
  tags: number;
  versions: number;
  steps: number;
};

type Real = {
  trusts: Map<string, { name: string; taxId: string | null }>;
  entities: Map<string, { type: string; name: string }>;
  trustsCreated: number;
  refused: Set<Part>;
  late: boolean;
  held: (() => void)[];
  failures: number;
};

// Lets every answer already given run through its awaits; moves no clock.
async function settle() {
  await act(async () => {
    for (let i = 0; i < 4; i++) await vi.advanceTimersByTimeAsync(0);
  });
}

function installBackEnd(real: Real) {
  // Applied when it arrives; its answer now or, while answers are late, when delivered.
  const answer = (part: Part, apply: () => unknown) => {
    const refused = real.refused.has(part);
    const result = refused ? undefined : apply();
    const give = (resolve: (v: unknown) => void, reject: (e: unknown) => void) => {
      if (refused) {
        real.failures += 1;
        reject(`${part} refused`);
      } else resolve(result);
    };
    if (!real.late) return new Promise(give);
    return new Promise((resolve, reject) => real.held.push(() => give(resolve, reject)));
  };
  const trustOf = (id: string) => ({ id, name: real.trusts.get(id)!.name, type: "living", state: "CA", terms: "" });
  installFakeBridge({
    create_trust: (args) =>
      answer("trust", () => {
        const id = `trust${real.trusts.size + 1}`;
        real.trusts.set(id, { name: String(args.name), taxId: null });
        real.trustsCreated += 1;
        return trustOf(id);
      }),
    update_trust: (args) =>
      answer("trust", () => {
        real.trusts.get(String(args.id))!.name = String(args.name);
        return trustOf(String(args.id));
      }),
    set_trust_tax_id: (args) =>
      answer("tax", () => {
        real.trusts.get(String(args.trustId))!.taxId = String(args.taxId);
        return null;
      }),
    clear_trust_tax_id: (args) =>
      answer("tax", () => {
        real.trusts.get(String(args.trustId))!.taxId = null;
        return null;
      }),
    create_entity: (args) =>
      answer("party", () => {
        const id = `e${real.entities.size + 1}-${Math.random()}`;
        real.entities.set(id, { type: String(args.entityType), name: String(args.name) });
        return id;
      }),
    update_entity: (args) =>
      answer("party", () => {
        const data = args.data as { name: string };
        real.entities.get(String(args.id))!.name = data.name;
        return String(args.id);
      }),
    delete_entity: (args) =>
      answer("party", () => {
        real.entities.delete(String(args.id));
        return null;
      }),
    get_entities: () => ({}),
    get_trust: (args) => trustOf(String(args.id)),
    generate_terms_command: () => "Assembled terms",
  });
}

const $ = (css: string) => document.querySelector(css);
const $$ = (css: string) => Array.from(document.querySelectorAll(css));
const button = (label: string) => ($$("button") as HTMLButtonElement[]).find((b) => b.textContent?.trim() === label);
const stepShown = () => ($("[name='trustName']") ? 1 : $("[data-section]") ? 2 : 3);
const nextEnabled = () => button("Next")?.disabled === false;
const partyName = (kind: Kind, i: number) =>
  $$(`[data-section='${kind}'] .party-row [name='name']`)[i] as HTMLInputElement | undefined;

// The checks made after every step.
function verify(m: Model, r: Real) {
  m.steps += 1;
  // The sections, and what their Undo would bring back, go with step 2.
  if (stepShown() !== 2) m.removed = {};
  for (const kind of KINDS) {
    if (stepShown() !== 2) break;
    const undo = $(`[data-section='${kind}'] .undo-remove`);
    expect(undo !== null, `Undo shown in the ${kind} section`).toBe(m.removed[kind] !== undefined);
    const names = $$(`[data-section='${kind}'] .party-row [name='name']`).map((e) => (e as HTMLInputElement).value);
    expect(names, `the ${kind} rows`).toEqual(m.rows[kind].map((row) => row.name));
  }
  expect(r.trustsCreated, "trusts created").toBeLessThanOrEqual(1);
  const tagsOf = [...r.entities.values()].map((e) => e.name.split(" ")[1]);
  expect(new Set(tagsOf).size, "a party stored twice").toBe(tagsOf.length);
  if (document.body.textContent?.includes("Trust created")) {
    const [trust] = [...r.trusts.values()];
    expect(trust?.name, "the stored trust's name").toBe(m.name);
    expect(trust?.taxId ?? "", "the stored tax identifier").toBe(m.taxId);
    const named = KINDS.flatMap((k) => m.rows[k].filter((row) => row.name !== "").map((row) => `${k}:${row.name}`));
    const stored = [...r.entities.values()].map((e) => `${e.type}:${e.name}`);
    expect(stored.sort(), "the stored parties").toEqual(named.sort());
  }
  // Every answer given and the attempt over: a failure in it is on screen.
  if (r.held.length === 0 && r.failures > 0 && button("Creating...") === undefined && stepShown() === 2) {
    const text = document.body.textContent ?? "";
    expect($(".page-error") !== null || text.includes("Failed to create trust"), "the failure shown").toBe(true);
  }
}

type Cmd = fc.AsyncCommand<Model, Real>;

// What the user does is done on the screen the wizard shows; one that is not there is skipped.
abstract class Step implements Cmd {
  check = () => true;
  abstract act(m: Model, r: Real): void;
  async run(m: Model, r: Real) {
    this.act(m, r);
    await settle();
    verify(m, r);
  }
}

class Rename extends Step {
  act(m: Model) {
    if (stepShown() !== 1) return;
    m.name = `Trust ${++m.versions}`;
    fireEvent.change($("[name='trustName']")!, { target: { value: m.name } });
  }
  toString = () => "rename the trust";
}

class TaxId extends Step {
  constructor(readonly digits: string) {
    super();
  }
  act(m: Model) {
    if (stepShown() !== 1) return;
    const field = $("[name='taxId']") as HTMLInputElement;
    fireEvent.change(field, { target: { value: this.digits } });
    m.taxId = field.value;
  }
  toString = () => `tax ID "${this.digits}"`;
}

class AddRow extends Step {
  constructor(readonly kind: Kind) {
    super();
  }
  act(m: Model) {
    if (stepShown() !== 2) return;
    fireEvent.click(button(ADD_LABEL[this.kind])!);
    const tag = ++m.tags;
    m.rows[this.kind].push({ tag, name: "" });
    const name = `${this.kind} ${tag} v${++m.versions}`;
    fireEvent.change(partyName(this.kind, m.rows[this.kind].length - 1)!, { target: { value: name } });
    m.rows[this.kind][m.rows[this.kind].length - 1].name = name;
  }
  toString = () => `add a ${this.kind}`;
}

class RenameRow extends Step {
  constructor(
    readonly kind: Kind,
    readonly pick: number,
    readonly empty: boolean,
  ) {
    super();
  }
  act(m: Model) {
    const rows = m.rows[this.kind];
    if (stepShown() !== 2 || rows.length === 0) return;
    const row = rows[this.pick % rows.length];
    row.name = this.empty ? "" : `${this.kind} ${row.tag} v${++m.versions}`;
    fireEvent.change(partyName(this.kind, this.pick % rows.length)!, { target: { value: row.name } });
  }
  toString = () => `${this.empty ? "empty" : "rename"} ${this.kind} #${this.pick}`;
}

class RemoveRow extends Step {
  constructor(
    readonly kind: Kind,
    readonly pick: number,
  ) {
    super();
  }
  act(m: Model) {
    const rows = m.rows[this.kind];
    if (stepShown() !== 2 || rows.length === 0) return;
    const i = this.pick % rows.length;
    const [row] = rows.splice(i, 1);
    if (row.name.trim() !== "") m.removed[this.kind] = { row, index: i };
    else delete m.removed[this.kind];
    const remove = $$(`[data-section='${this.kind}'] .party-row button[title='Remove']`)[i];
    fireEvent.click(remove);
  }
  toString = () => `remove ${this.kind} #${this.pick}`;
}

class UndoRemove extends Step {
  constructor(readonly kind: Kind) {
    super();
  }
  act(m: Model) {
    const removed = m.removed[this.kind];
    if (stepShown() !== 2 || removed === undefined) return;
    const rows = m.rows[this.kind];
    rows.splice(Math.min(removed.index, rows.length), 0, removed.row);
    delete m.removed[this.kind];
    fireEvent.click($(`[data-section='${this.kind}'] .undo-remove`)!);
  }
  toString = () => `undo the removal of a ${this.kind}`;
}

class Next extends Step {
  act(_: Model, r: Real) {
    if (!nextEnabled()) return;
    // A new attempt: what failed before is shown again only if it fails again.
    if (stepShown() === 2) r.failures = 0;
    fireEvent.click(button("Next")!);
  }
  toString = () => "Next";
}

class Back extends Step {
  act() {
    const back = button("Back");
    if (back) fireEvent.click(back);
  }
  toString = () => "Back";
}

class DismissError extends Step {
  act(_: Model, r: Real) {
    const close = button("OK");
    if (close === undefined) return;
    fireEvent.click(close);
    if ($(".page-error") === null) r.failures = 0;
  }
  toString = () => "close the error";
}

class Refuse extends Step {
  constructor(
    readonly part: Part,
    readonly refuse: boolean,
  ) {
    super();
  }
  act(_: Model, r: Real) {
    if (this.refuse) r.refused.add(this.part);
    else r.refused.delete(this.part);
  }
  toString = () => `${this.part} stores ${this.refuse ? "refused" : "accepted"}`;
}

class Late extends Step {
  constructor(readonly late: boolean) {
    super();
  }
  act(_: Model, r: Real) {
    r.late = this.late;
  }
  toString = () => (this.late ? "answers late" : "answers at once");
}

class Deliver extends Step {
  act(_: Model, r: Real) {
    r.held.shift()?.();
  }
  toString = () => "the held answer comes";
}

const wizardCommands = [
  fc.constant(new Rename()),
  fc.constantFrom("", "123456789", "12345").map((d) => new TaxId(d)),
  fc.constantFrom<Kind>(...KINDS).map((k) => new AddRow(k)),
  fc.tuple(fc.constantFrom<Kind>(...KINDS), fc.nat(3), fc.boolean()).map(([k, i, e]) => new RenameRow(k, i, e)),
  fc.tuple(fc.constantFrom<Kind>(...KINDS), fc.nat(3)).map(([k, i]) => new RemoveRow(k, i)),
  fc.constantFrom<Kind>(...KINDS).map((k) => new UndoRemove(k)),
  fc.constant(new Next()),
  fc.constant(new Back()),
  fc.constant(new DismissError()),
  fc.tuple(fc.constantFrom<Part>("trust", "tax", "party"), fc.boolean()).map(([p, r]) => new Refuse(p, r)),
  fc.boolean().map((l) => new Late(l)),
  fc.constant(new Deliver()),
];

const stats = { steps: 0 };

async function runWizardSequence(cmds: Iterable<Cmd>) {
  const real: Real = {
    trusts: new Map(),
    entities: new Map(),
    trustsCreated: 0,
    refused: new Set(),
    late: false,
    held: [],
    failures: 0,
  };
  const model: Model = {
    name: "Trust 0",
    taxId: "",
    rows: { grantor: [], trustee: [], beneficiary: [] },
    removed: {},
    tags: 0,
    versions: 0,
    steps: 0,
  };
  useAppStore.setState({ ...initialAppState, isLocked: false });
  installBackEnd(real);
  try {
    render(
      <MemoryRouter initialEntries={["/trusts/new"]}>
        <CreateTrustWizard />
      </MemoryRouter>,
    );
    fireEvent.change($("[name='trustName']")!, { target: { value: model.name } });
    fireEvent.click($("[data-type='living']")!);
    fireEvent.change($("[name='governingState']")!, { target: { value: "CA" } });
    await settle();
    await fc.asyncModelRun(() => ({ model, real }), cmds);
    stats.steps += model.steps;
    // The end: the back end answers again and the user presses Next until the trust is created.
    real.late = false;
    real.refused.clear();
    while (real.held.length > 0) await new Deliver().run(model, real);
    for (let i = 0; i < 3 && stepShown() !== 3; i++) {
      await new DismissError().run(model, real);
      await new Next().run(model, real);
      if (stepShown() === 1 && !nextEnabled()) break;
    }
    if (!/^\d\d-\d{7}$|^$/.test(model.taxId)) return; // an unfinished identifier keeps step 1
    expect(stepShown(), "the wizard reaches its last step").toBe(3);
    expect(document.body.textContent).toContain("Trust created");
  } finally {
    cleanup();
    vi.clearAllTimers();
  }
}

setUpModelTests();

describe("the create-trust wizard's saving as a state machine", () => {
  it("reports a trust created only when all of it is stored, and stores no part twice", async () => {
    await explore(
      "wizard save",
      fc.asyncProperty(fc.commands(wizardCommands, { maxCommands: 40, size: "max" }), (cmds) =>
        runWizardSequence(cmds),
      ),
      { fallbackRuns: 60, steps: () => stats.steps },
    );
  }, 600_000);
});

// The shortest failing sequences the model found, each kept as it was found.
describe("the create-trust wizard's regressions", () => {
  it.each<[string, Cmd[]]>([
    [
      "a party added while the attempt was out is stored before the trust is reported created",
      [new Next(), new Late(true), new Next(), new AddRow("grantor"), new Deliver()],
    ],
    [
      "a name changed on step 1 while the attempt was out is stored before the trust is reported created",
      [new Late(true), new Next(), new Next(), new Back(), new Rename(), new TaxId("")],
    ],
  ])("%s", async (_, cmds) => {
    await runWizardSequence(cmds);
  });
});
