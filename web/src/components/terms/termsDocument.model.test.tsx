// @vitest-environment jsdom
// The terms tab's saving as a state machine: random sequences of typing, the auto-save delay
// passing, Save, Cancel, a clause change with its hand-edit question answered either way,
// leaving the tab, moving to the other trust and the window closing, against a stand-in back end
// whose stores succeed, fail or answer late and out of order. The model says what the user last
// chose to keep; after every step the back end must hold what the model predicts, no text the
// user gave up may ever have been sent, the tab shows the text the model says, and a failed
// store shows its error; after Cancel the tab shows the text the trust keeps, never the one its
// clauses assemble to. While the tab waits for its trust's terms it shows them loading and
// takes no key; the rebuild from the clauses that the tab offers for hand-edited terms replaces
// them only when the user agrees. At the end every trust is opened again and must show what was
// kept.
import { act, cleanup, renderHook } from "@testing-library/react";
import fc from "fast-check";
import { describe, expect, it, vi } from "vitest";
import type { ClauseConfig } from "../../bridge";
import { WINDOW_CLOSING_EVENT } from "../../bridge";
import { installFakeBridge } from "../../test/fakeBridge";
import { updateEntry, useClauseConfig } from "./useClauseConfig";
import { TERMS_AUTOSAVE_DELAY_MS, useTermsDocument } from "./useTermsDocument";
import { termsDocuments } from "./termsDocumentState";
import { explore, setUpModelTests } from "../../test/explore";

type Slot = "a" | "b";
const SLOTS: Slot[] = ["a", "b"];
// How the back end answers the next stores of the document: at once or held until delivered,
// with success or with a refusal. A refused store changes nothing; one that succeeds is applied
// when it arrives, whenever its answer comes back.
type StoreMode = "ok" | "fail" | "late-ok" | "late-fail";

type TrustModel = {
  backend: string;
  kept: string;
  lastIssued: string;
  typedSinceIssue: string[];
  typedSinceBackend: string[];
  lastFailed: boolean;
  lastBySave: number | null;
  extraIncluded: boolean;
};

type Model = {
  trusts: Record<Slot, TrustModel>;
  slot: Slot;
  mounted: boolean;
  closed: boolean;
  autoSave: boolean;
  mode: StoreMode;
  pending: boolean;
  // The answers held back, in the order their stores were sent: the tab's own stores, and the
  // clause editor's store of a rebuilt text, which hands that text to the tab when it answers.
  held: { slot: Slot; save: number | null; rebuilt?: Rebuilt }[];
  loading: boolean;
  savingInFlight: boolean;
  shownText: string;
  // The texts given up, each with the number of stores sent before it was.
  cancelled: Map<string, number>;
  typed: number;
  saves: number;
  steps: number;
};

type Held = { settle: () => void };
// A rebuilt text on its way to the tab: whether the user changed the shown text since it was
// asked for, whether a newer store, Cancel or rebuild of its trust took its place, and whether
// the tab that asked for it has gone.
type Rebuilt = { text: string; changedSince: boolean; superseded: boolean; orphaned: boolean };
type Hook = ReturnType<typeof renderTab>;

type Real = {
  ids: Record<Slot, string>;
  terms: Map<string, string>;
  configs: Map<string, ClauseConfig[]>;
  sent: string[];
  mode: StoreMode;
  held: Held[];
  hook: Hook | null;
  props: { trustId: string; clausesOpen: boolean };
  saveRejected: Set<number>;
};

const baseConfig = (): ClauseConfig[] => [
  { clause_id: "c1", category: "core", is_included: true, custom_text: null, order: 1 },
  { clause_id: "c2", category: "core", is_included: false, custom_text: null, order: 2 },
];
const assembledFor = (id: string, extraIncluded: boolean) =>
  `Assembled terms of ${id}: first${extraIncluded ? ", second" : ""}`;

function renderTab(real: Real, autoSave: boolean) {
  return renderHook(
    (props: { trustId: string; clausesOpen: boolean }) => {
      const doc = useTermsDocument(props.trustId, autoSave);
      const clauses = useClauseConfig({
        trustId: props.trustId,
        isOpen: props.clausesOpen,
        onTermsUpdated: doc.showStored,
        beginRebuild: doc.beginRebuild,
        shownTerms: doc.terms,
      });
      return { doc, clauses };
    },
    { initialProps: real.props },
  );
}

// The stand-in back end of one sequence.
function installBackEnd(real: Real) {
  const idOf = (args: Record<string, unknown>) => String(args.trustId ?? args.id);
  const assembled = (id: string) =>
    assembledFor(
      id,
      (real.configs.get(id) ?? baseConfig()).some((c) => c.clause_id === "c2" && c.is_included),
    );
  installFakeBridge({
    get_trust: (args) => ({ id: idOf(args), name: "Trust", type: "living", terms: real.terms.get(idOf(args)) ?? "" }),
    generate_terms_command: (args) => assembled(idOf(args)),
    terms_have_hand_edits: (args) => {
      const stored = real.terms.get(idOf(args)) ?? "";
      return stored.trim() !== "" && stored !== assembled(idOf(args));
    },
    rebuild_trust_terms: (args) => {
      const text = assembled(idOf(args));
      real.terms.set(idOf(args), text);
      return text;
    },
    generate_terms_preview_command: () => "Filled terms",
    get_templates: () => [
      { id: "c1", name: "First", default_terms: "first", category: "core" },
      { id: "c2", name: "Second", default_terms: "second", category: "core" },
    ],
    get_trust_clause_configs: (args) =>
      JSON.stringify({ clauses: JSON.stringify(real.configs.get(idOf(args)) ?? baseConfig()) }),
    get_amendment_clauses_for_terms: () => "[]",
    save_trust_clause_configs: (args) => {
      real.configs.set(idOf(args), JSON.parse(String(args.clauses)) as ClauseConfig[]);
      return null;
    },
    update_trust_terms: (args) => {
      const text = String(args.terms);
      real.sent.push(text);
      const ok = real.mode === "ok" || real.mode === "late-ok";
      if (ok) real.terms.set(idOf(args), text);
      if (real.mode === "ok") return null;
      if (real.mode === "fail") throw "terms refused";
      return new Promise((resolve, reject) => {
        real.held.push({ settle: () => (ok ? resolve(null) : reject("terms refused late")) });
      });
    },
  });
}

// Lets every answer already given run through its awaits; moves no clock.
async function settle() {
  await act(async () => {
    for (let i = 0; i < 10; i++) await vi.advanceTimersByTimeAsync(0);
  });
}

// The store the model expects the tab to send now.
function issue(m: Model, slot: Slot, text: string, save: number | null) {
  supersede(m, slot);
  const t = m.trusts[slot];
  t.lastIssued = text;
  t.typedSinceIssue = [];
  t.lastBySave = save;
  const ok = m.mode === "ok" || m.mode === "late-ok";
  t.lastFailed = !ok;
  if (ok) {
    t.backend = text;
    t.typedSinceBackend = [];
  }
  if (m.mode.startsWith("late")) {
    m.held.push({ slot, save });
    if (save !== null) m.savingInFlight = true;
  }
}

// Leaving the shown trust (the tab going, another trust, the window closing): an edit waiting for
// its auto-save is sent at once; with auto-save off what was typed since the last store is given
// up, as with Cancel.
function leave(m: Model, r: Real) {
  const t = m.trusts[m.slot];
  if (m.pending) issue(m, m.slot, m.shownText, null);
  else if (!m.autoSave) {
    giveUp(m, r, t.typedSinceIssue);
    t.typedSinceIssue = [];
    t.kept = t.lastIssued;
  }
  m.pending = false;
}

function giveUp(m: Model, r: Real, texts: string[]) {
  texts.forEach((s) => m.cancelled.set(s, r.sent.length));
}

// The shown trust keeps only `stored` (Cancel keeps the stored text; the clause editor and a
// rebuild store their own): what was typed since the last store is given up, and no store still
// out speaks for the trust any more.
function keepOnly(m: Model, r: Real, stored: string) {
  const t = m.trusts[m.slot];
  giveUp(m, r, t.typedSinceBackend);
  t.typedSinceBackend = [];
  t.typedSinceIssue = [];
  t.kept = t.backend = t.lastIssued = stored;
  t.lastFailed = false;
  t.lastBySave = null;
  m.pending = false;
  supersede(m, m.slot);
}

// The tab's own stores held for the trust: a tab opened on it reads its terms once they answer.
const heldFor = (m: Model, slot: Slot) => m.held.filter((h) => h.slot === slot && h.rebuilt === undefined).length;

// The user changed the shown text (typed, or saved it): a rebuilt text that arrives later must
// not take its place.
function userChanged(m: Model) {
  for (const h of m.held) if (h.rebuilt !== undefined && h.slot === m.slot) h.rebuilt.changedSince = true;
}

function supersede(m: Model, slot: Slot) {
  for (const h of m.held) if (h.rebuilt !== undefined && h.slot === slot) h.rebuilt.superseded = true;
}

function show(m: Model, slot: Slot) {
  m.slot = slot;
  m.shownText = m.trusts[slot].kept;
  m.loading = heldFor(m, slot) > 0;
}

// The checks made after every step.
function verify(m: Model, r: Real) {
  m.steps += 1;
  for (const slot of SLOTS) {
    expect(r.terms.get(r.ids[slot]), `the back end's terms of ${slot}`).toBe(m.trusts[slot].backend);
  }
  const given = r.sent.filter((s, i) => i >= (m.cancelled.get(s) ?? Infinity));
  expect(given, "texts given up that were sent").toEqual([]);
  if (!m.mounted || r.hook === null) return;
  const doc = r.hook.result.current.doc;
  expect(doc.loading, "the tab shows its terms loading").toBe(m.loading);
  // The trust's document as its state machine holds it, outside the tab.
  const phase = termsDocuments.of(r.ids[m.slot]).phase;
  expect(phase === "loading", "the document's state while its terms load").toBe(m.loading);
  if (m.loading) return;
  if (m.pending) expect(phase, "the state of an edit waiting for its store").toBe("edited");
  expect(doc.terms, "the text shown").toBe(m.shownText);
  expect(doc.loadError, "a document that could not be read").toBeNull();
  if (heldFor(m, m.slot) > 0) return;
  const t = m.trusts[m.slot];
  // With nothing out, a text in the state of one read (on opening or after Cancel) is the text the
  // trust keeps and its exports print. A rebuilt text still on its way is stored before it is shown.
  if (phase === "shown" && m.held.length === 0)
    expect(doc.terms, "a text shown as read is the one kept").toBe(t.backend);
  if (!t.lastFailed) expect(doc.saveError, "an error shown with nothing failed").toBeNull();
  else if (t.lastBySave !== null) expect(r.saveRejected.has(t.lastBySave), "the failed Save reported").toBe(true);
  else expect(doc.saveError, "the failed store's error").not.toBeNull();
  if (m.held.length === 0) expect(doc.status, "the auto-save status").not.toBe("saving");
}

type Cmd = fc.AsyncCommand<Model, Real>;
const open = (m: Model) => m.mounted && !m.closed && !m.loading;

// Also while the tab still waits for its trust's terms: there is nothing to type into then, and
// the key changes nothing.
class Type implements Cmd {
  check = (m: Readonly<Model>) => m.mounted && !m.closed;
  async run(m: Model, r: Real) {
    const text = `${m.slot} typed ${++m.typed}`;
    if (m.loading) {
      act(() => r.hook!.result.current.doc.edit(text));
      m.cancelled.set(text, r.sent.length);
      await settle();
      verify(m, r);
      return;
    }
    act(() => r.hook!.result.current.doc.edit(text));
    const t = m.trusts[m.slot];
    t.kept = text;
    t.typedSinceIssue.push(text);
    t.typedSinceBackend.push(text);
    m.shownText = text;
    if (m.autoSave) m.pending = true;
    userChanged(m);
    await settle();
    verify(m, r);
  }
  toString = () => "type";
}

class DelayPasses implements Cmd {
  check = (m: Readonly<Model>) => !m.closed;
  async run(m: Model, r: Real) {
    if (m.pending && m.mounted) issue(m, m.slot, m.shownText, null);
    m.pending = false;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(TERMS_AUTOSAVE_DELAY_MS);
    });
    verify(m, r);
  }
  toString = () => "delay passes";
}

class Save implements Cmd {
  check = (m: Readonly<Model>) => open(m as Model) && !m.savingInFlight;
  async run(m: Model, r: Real) {
    const id = ++m.saves;
    const t = m.trusts[m.slot];
    t.kept = m.shownText;
    issue(m, m.slot, m.shownText, id);
    m.pending = false;
    userChanged(m);
    // Saved, the shown text is kept, even one given up just before (a rebuild the user agreed to
    // that has not reached the tab yet).
    m.cancelled.delete(m.shownText);
    act(() => {
      r.hook!.result.current.doc.save().catch(() => r.saveRejected.add(id));
    });
    await settle();
    verify(m, r);
  }
  toString = () => "Save";
}

// Cancel: what was typed since the last store that reached the back end is given up, and the tab
// shows the text the trust keeps (read once its stores still out have answered), never the text
// its clauses assemble to while the kept one differs.
class Cancel implements Cmd {
  check = (m: Readonly<Model>) => open(m as Model);
  async run(m: Model, r: Real) {
    const t = m.trusts[m.slot];
    keepOnly(m, r, t.backend);
    m.shownText = t.kept;
    m.loading = heldFor(m, m.slot) > 0;
    // A read that fails rejects, and the test with it: the stand-in back end never refuses one.
    act(() => void r.hook!.result.current.doc.discardEdits());
    await settle();
    verify(m, r);
  }
  toString = () => "Cancel";
}

// The clause editor opened, a clause switched in or out, the question about hand edits (when it
// is asked) answered, the editor closed. The clause editor's store of the rebuilt text is applied
// when it arrives; its answer, and with it the rebuilt text handed to the tab, comes at once or
// is held until delivered.
class ClauseToggle implements Cmd {
  constructor(
    readonly replace: boolean,
    readonly late: boolean,
  ) {}
  check = (m: Readonly<Model>) => open(m as Model);
  async run(m: Model, r: Real) {
    const hook = r.hook!;
    const mode = r.mode;
    r.mode = this.late ? "late-ok" : "ok";
    try {
      r.props = { ...r.props, clausesOpen: true };
      hook.rerender(r.props);
      await settle();
      act(() => {
        void hook.result.current.clauses.changeNow(updateEntry("c2", (c) => ({ is_included: !c.is_included })));
      });
      await settle();
      const question = hook.result.current.clauses.question;
      const t = m.trusts[m.slot];
      const assembledNow = assembledFor(r.ids[m.slot], t.extraIncluded);
      if (question === null) {
        expect(t.kept === assembledNow && t.backend === assembledNow, "edits replaced without a question").toBe(true);
      } else {
        act(() => (this.replace ? question.onConfirm() : hook.result.current.clauses.cancelQuestion()));
        await settle();
      }
      if (question === null || this.replace) {
        t.extraIncluded = !t.extraIncluded;
        const text = assembledFor(r.ids[m.slot], t.extraIncluded);
        keepOnly(m, r, text);
        const rebuilt = { text, changedSince: false, superseded: false, orphaned: false };
        if (this.late) m.held.push({ slot: m.slot, save: null, rebuilt });
        else m.shownText = text;
      }
      r.props = { ...r.props, clausesOpen: false };
      hook.rerender(r.props);
      await settle();
    } finally {
      r.mode = mode;
    }
    verify(m, r);
  }
  toString = () =>
    `clause toggle, ${this.replace ? "replace edits" : "keep edits"}${this.late ? ", its store answering late" : ""}`;
}

// The tab's offer to rebuild hand-edited terms from their clauses, with the question the clause
// editor asks answered either way. Agreed, the assembled text replaces the stored and the shown
// text, and what was typed since the last store is given up; refused, nothing changes.
class Rebuild implements Cmd {
  constructor(readonly agree: boolean) {}
  check = (m: Readonly<Model>) => open(m as Model) && m.held.length === 0;
  async run(m: Model, r: Real) {
    const hook = r.hook!;
    const t = m.trusts[m.slot];
    const assembledNow = assembledFor(r.ids[m.slot], t.extraIncluded);
    // The offer stands exactly while the stored terms differ from the clauses' text.
    expect(hook.result.current.doc.handEdited, "the offer to rebuild").toBe(
      t.backend.trim() !== "" && t.backend !== assembledNow,
    );
    if (!this.agree) {
      verify(m, r);
      return;
    }
    keepOnly(m, r, assembledNow);
    m.shownText = assembledNow;
    await act(async () => {
      await hook.result.current.doc.rebuild();
    });
    await settle();
    verify(m, r);
    expect(hook.result.current.doc.handEdited, "no offer once rebuilt").toBe(false);
  }
  toString = () => `rebuild from the clauses, ${this.agree ? "agreed" : "refused"}`;
}

class LeaveTab implements Cmd {
  check = (m: Readonly<Model>) => m.mounted && !m.closed;
  async run(m: Model, r: Real) {
    leave(m, r);
    m.mounted = false;
    m.loading = false;
    for (const h of m.held) if (h.rebuilt !== undefined) h.rebuilt.orphaned = true;
    r.hook!.unmount();
    r.hook = null;
    await settle();
    verify(m, r);
  }
  toString = () => "leave the tab";
}

class OpenTab implements Cmd {
  constructor(readonly slot: Slot) {}
  check = (m: Readonly<Model>) => !m.mounted && !m.closed;
  async run(m: Model, r: Real) {
    m.mounted = true;
    show(m, this.slot);
    m.pending = false;
    r.props = { trustId: r.ids[this.slot], clausesOpen: false };
    r.hook = renderTab(r, m.autoSave);
    await settle();
    verify(m, r);
  }
  toString = () => `open the tab on ${this.slot}`;
}

class SwitchTrust implements Cmd {
  check = (m: Readonly<Model>) => m.mounted && !m.closed;
  async run(m: Model, r: Real) {
    const other: Slot = m.slot === "a" ? "b" : "a";
    leave(m, r);
    show(m, other);
    r.props = { ...r.props, trustId: r.ids[other] };
    r.hook!.rerender(r.props);
    await settle();
    verify(m, r);
  }
  toString = () => "switch trust";
}

class WindowCloses implements Cmd {
  check = (m: Readonly<Model>) => !m.closed;
  async run(m: Model, r: Real) {
    if (m.mounted) leave(m, r);
    m.closed = true;
    act(() => void window.dispatchEvent(new Event(WINDOW_CLOSING_EVENT)));
    await settle();
    verify(m, r);
  }
  toString = () => "the window closes";
}

class StoresAnswer implements Cmd {
  constructor(readonly mode: StoreMode) {}
  check = () => true;
  async run(m: Model, r: Real) {
    m.mode = this.mode;
    r.mode = this.mode;
    verify(m, r);
    return Promise.resolve();
  }
  toString = () => `stores answer ${this.mode}`;
}

class Deliver implements Cmd {
  constructor(readonly pick: number) {}
  check = (m: Readonly<Model>) => m.held.length > 0;
  async run(m: Model, r: Real) {
    const i = this.pick % m.held.length;
    const [answered] = m.held.splice(i, 1);
    if (answered.save !== null) m.savingInFlight = false;
    if (m.loading && heldFor(m, m.slot) === 0) m.loading = false;
    // The rebuilt text reaches the tab still showing its trust, unless the user changed the text
    // since it was asked for or a newer text took its place.
    const { rebuilt } = answered;
    const current = rebuilt !== undefined && !rebuilt.orphaned && !rebuilt.superseded && !rebuilt.changedSince;
    if (current && m.slot === answered.slot) m.shownText = rebuilt.text;
    const [held] = r.held.splice(i, 1);
    act(() => held.settle());
    await settle();
    verify(m, r);
  }
  toString = () => `answer held store #${this.pick}`;
}

const termsCommands = [
  fc.constant(new Type()),
  fc.constant(new DelayPasses()),
  fc.constant(new Save()),
  fc.constant(new Cancel()),
  fc.boolean().map((agree) => new Rebuild(agree)),
  fc.tuple(fc.boolean(), fc.boolean()).map(([replace, late]) => new ClauseToggle(replace, late)),
  fc.constant(new LeaveTab()),
  fc.constantFrom<Slot>("a", "b").map((slot) => new OpenTab(slot)),
  fc.constant(new SwitchTrust()),
  fc.constant(new WindowCloses()),
  fc.constantFrom<StoreMode>("ok", "fail", "late-ok", "late-fail").map((mode) => new StoresAnswer(mode)),
  fc.nat(7).map((pick) => new Deliver(pick)),
];

let run = 0;
const stats = { steps: 0 };

// One sequence from the tab opened on trust a, its stores answered at once, to its end: every
// held answer delivered, the tab left, and each trust opened again.
async function runTermsSequence(autoSave: boolean, cmds: Iterable<Cmd>) {
  run += 1;
  const ids = { a: `run${run}-a`, b: `run${run}-b` };
  const real: Real = {
    ids,
    terms: new Map([
      [ids.a, `Stored terms of ${ids.a}`],
      [ids.b, `Stored terms of ${ids.b}`],
    ]),
    configs: new Map(),
    sent: [],
    mode: "ok",
    held: [],
    hook: null,
    props: { trustId: ids.a, clausesOpen: false },
    saveRejected: new Set(),
  };
  const trust = (slot: Slot): TrustModel => ({
    backend: `Stored terms of ${ids[slot]}`,
    kept: `Stored terms of ${ids[slot]}`,
    lastIssued: `Stored terms of ${ids[slot]}`,
    typedSinceIssue: [],
    typedSinceBackend: [],
    lastFailed: false,
    lastBySave: null,
    extraIncluded: false,
  });
  const model: Model = {
    trusts: { a: trust("a"), b: trust("b") },
    slot: "a",
    mounted: true,
    closed: false,
    autoSave,
    mode: "ok",
    pending: false,
    held: [],
    loading: false,
    savingInFlight: false,
    shownText: `Stored terms of ${ids.a}`,
    cancelled: new Map(),
    typed: 0,
    saves: 0,
    steps: 0,
  };
  installBackEnd(real);
  try {
    real.hook = renderTab(real, autoSave);
    await settle();
    verify(model, real);
    await fc.asyncModelRun(() => ({ model, real }), cmds);
    stats.steps += model.steps - 1;
    // The end: every answer comes back, the tab goes, and each trust is opened again.
    while (model.held.length > 0) await new Deliver(0).run(model, real);
    if (model.closed) {
      for (const slot of SLOTS) {
        const t = model.trusts[slot];
        if (!t.lastFailed) expect(real.terms.get(ids[slot]), `what ${slot} keeps`).toBe(t.kept);
      }
      return;
    }
    if (model.mounted) await new LeaveTab().run(model, real);
    while (model.held.length > 0) await new Deliver(0).run(model, real);
    for (const slot of SLOTS) {
      await new OpenTab(slot).run(model, real);
      const t = model.trusts[slot];
      expect(real.hook!.result.current.doc.terms, `the text ${slot} opens with`).toBe(t.kept);
      if (!t.lastFailed) expect(real.terms.get(ids[slot]), `what ${slot} keeps`).toBe(t.kept);
      await new LeaveTab().run(model, real);
    }
  } finally {
    cleanup();
    vi.clearAllTimers();
  }
}

setUpModelTests();

describe("the terms document as a state machine", () => {
  it("keeps what the user chose to keep through random sequences", async () => {
    await explore(
      "terms document",
      fc.asyncProperty(
        fc.boolean(),
        fc.commands(termsCommands, { maxCommands: 40, size: "max" }),
        async (autoSave, cmds) => {
          await runTermsSequence(autoSave, cmds);
        },
      ),
      { fallbackRuns: 250, steps: () => stats.steps },
    );
  }, 600_000);
});

// The shortest failing sequences the model found, each kept as it was found.
describe("the terms document's regressions", () => {
  it.each<[string, boolean, Cmd[]]>([
    [
      "Cancel sends no edit afterwards, neither the given-up one nor the assembled text",
      true,
      [new Type(), new Cancel()],
    ],
    [
      "Save sends the waiting edit once, not again when its delay passes or the window closes",
      true,
      [new StoresAnswer("late-fail"), new Type(), new Save(), new WindowCloses()],
    ],
    [
      "the auto-save status of a trust left while its store was out does not stay on the next one",
      true,
      [new StoresAnswer("late-ok"), new Type(), new DelayPasses(), new SwitchTrust(), new Type()],
    ],
    [
      "a refused Save that answers after the clause editor's text does not bring the old text back",
      false,
      [new StoresAnswer("late-fail"), new Save(), new ClauseToggle(true, false)],
    ],
    [
      "a refused Save that answers after Cancel does not bring the given-up text back",
      false,
      [new StoresAnswer("late-fail"), new Save(), new Cancel(), new Deliver(0)],
    ],
    [
      "a tab opened while a store of its trust is out shows the text that store then fails to keep",
      true,
      [new StoresAnswer("late-fail"), new Type(), new SwitchTrust(), new SwitchTrust(), new Deliver(0)],
    ],
    [
      "the auto-save status ends when Cancel overtakes a store that is out",
      true,
      [new StoresAnswer("late-ok"), new Type(), new DelayPasses(), new Cancel(), new Deliver(0)],
    ],
    [
      "the auto-save status ends when Save overtakes a store that is out",
      true,
      [new StoresAnswer("late-ok"), new Type(), new DelayPasses(), new Save(), new WindowCloses()],
    ],
    [
      "text typed after a clause change, before its rebuilt text came back, is not replaced by it",
      true,
      [new ClauseToggle(true, true), new Type(), new Deliver(0)],
    ],
    [
      "text saved after a clause change, before its rebuilt text came back, stays shown as stored",
      false,
      [new ClauseToggle(true, true), new Save(), new Deliver(0)],
    ],
    [
      "an older rebuilt text that comes back after a newer one does not replace it",
      false,
      [new ClauseToggle(true, true), new ClauseToggle(true, false), new Deliver(0)],
    ],
    [
      "text typed while the tab waits for its trust's terms is not replaced by them",
      true,
      [new StoresAnswer("late-ok"), new Type(), new SwitchTrust(), new SwitchTrust(), new Type(), new Deliver(0)],
    ],
    [
      "a store that fails while the tab waits for its terms shows its failure beside the text typed since",
      true,
      [new SwitchTrust(), new Type(), new StoresAnswer("late-fail"), new LeaveTab(), new OpenTab("b"), new Type()],
    ],
    [
      "a key typed while the tab waits for its terms is not stored over them",
      true,
      [new StoresAnswer("late-ok"), new Type(), new DelayPasses(), new SwitchTrust(), new SwitchTrust(), new Type()],
    ],
    [
      "the offer to rebuild goes when the clause editor's rebuilt text is stored behind text typed since",
      true,
      [new ClauseToggle(true, true), new Type(), new Deliver(0), new Rebuild(false)],
    ],
    [
      "a rebuild replaces the hand edits, the waiting one included, and the offer goes",
      true,
      [new Type(), new DelayPasses(), new Type(), new Rebuild(true), new DelayPasses()],
    ],
    [
      "a rebuilt text comes back to the trust it was rebuilt for, not to the one shown since",
      false,
      [new ClauseToggle(true, true), new SwitchTrust(), new Deliver(0)],
    ],
    ["Cancel shows the text the trust keeps, not the text its clauses assemble to", false, [new Cancel()]],
    [
      "Cancel after an auto-saved edit shows that edit, sends nothing when the delay passes, and Save keeps it",
      true,
      [new Type(), new DelayPasses(), new Type(), new Cancel(), new DelayPasses(), new Save()],
    ],
    [
      "Cancel while a refused auto-save is out shows the terms loading, then the text kept before it",
      true,
      [new StoresAnswer("late-fail"), new Type(), new DelayPasses(), new Cancel(), new Deliver(0), new Save()],
    ],
  ])("%s", async (_, autoSave, cmds) => {
    await runTermsSequence(autoSave, cmds);
  });
});
