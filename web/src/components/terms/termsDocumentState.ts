// The terms document of each trust as one state machine, kept for as long as the page runs and
// owned by no component: a tab opened on the trust, the tab that stored its terms before and the
// model tests all read and move the same record.
//
//   loading  the stored terms (or, for a trust with none, the assembled ones) are being read, on
//            opening or after Cancel; there is no text to show or edit yet
//   shown    the text read is shown and nothing of it has changed
//   edited   the user changed the shown text and it has not been sent
//   storing  a store of the text is out
//   stored   the newest store succeeded
//   failed   the newest store failed and nothing was typed since (the text is kept as
//            `unstored`), or nothing could be read (`loadError`, and no text to show)
//
// Answers may come back in any order, and a store that answers late may be overtaken by a newer
// one, by Cancel or by the clause editor's text. Only the answer of the newest store of a trust
// says what that trust keeps: an older failure must not bring back a text that was replaced or
// given up, an older success must not hide the failure of a newer store.
export type TermsPhase = "loading" | "shown" | "edited" | "storing" | "stored" | "failed";

export type TrustTermsDocument = {
  readonly phase: TermsPhase;
  // The text whose store last failed and the failure, until a store of the trust succeeds.
  readonly unstored: { text: string; error: string } | null;
  // Why nothing could be read; only with the phase "failed".
  readonly loadError: string | null;
  // The stored terms hold hand edits that the clauses no longer match.
  readonly handEdited: boolean;
  // The ticket of the newest store sent for the trust.
  readonly newestStore: number;
  // The stores whose answers have not come back. A tab opened on the trust reads its terms once
  // they have: a failure still to come would otherwise leave the older stored text on screen, to
  // be edited and stored over the text that failed.
  readonly unanswered: ReadonlySet<Promise<unknown>>;
};

type MutableDocument = {
  -readonly [K in keyof TrustTermsDocument]: TrustTermsDocument[K];
} & { unanswered: Set<Promise<unknown>> };

const documents = new Map<string, MutableDocument>();
const listeners = new Set<() => void>();
let storesSent = 0;

const fresh = (): MutableDocument => ({
  phase: "loading",
  unstored: null,
  loadError: null,
  handEdited: false,
  newestStore: 0,
  unanswered: new Set(),
});

function recordOf(trustId: string): MutableDocument {
  let doc = documents.get(trustId);
  if (doc === undefined) {
    doc = fresh();
    documents.set(trustId, doc);
  }
  return doc;
}

// Each change replaces the record, so a reader holding the old one sees a change as a new value.
function change(trustId: string, patch: Partial<MutableDocument>) {
  documents.set(trustId, { ...recordOf(trustId), ...patch });
  for (const listener of listeners) listener();
}

const loaded = (phase: TermsPhase) => phase !== "loading";
// Nothing but the read's own end takes a document out of loading: a store of the trust that
// answers meanwhile (the read waits for it) must not show the older text as if it were there.
const unlessLoading = (doc: MutableDocument, next: TermsPhase): TermsPhase =>
  doc.phase === "loading" ? "loading" : next;

export const termsDocuments = {
  // The trust's document as it stands.
  of(trustId: string): TrustTermsDocument {
    return recordOf(trustId);
  },
  subscribe(listener: () => void) {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  },

  // A tab begins to read the trust's text (on opening, or again once Cancel gave the edits up).
  open(trustId: string) {
    change(trustId, { phase: "loading", loadError: null });
  },
  // The text read is on screen (the stored terms, the assembled ones or a text whose store failed).
  show(trustId: string) {
    const doc = recordOf(trustId);
    change(trustId, { phase: doc.unstored !== null ? "failed" : "shown", loadError: null });
  },
  // Neither the stored nor the assembled terms could be read.
  loadFailed(trustId: string, error: string) {
    change(trustId, { phase: "failed", loadError: error });
  },
  // The user changed the shown text; only a document that is there can be edited.
  edit(trustId: string): boolean {
    const doc = recordOf(trustId);
    if (!termsDocuments.editable(trustId)) return false;
    if (doc.phase !== "edited") change(trustId, { phase: "edited" });
    return true;
  },
  editable(trustId: string): boolean {
    const doc = recordOf(trustId);
    return loaded(doc.phase) && doc.loadError === null;
  },

  // A store of the trust's text goes out; the ticket tells whether its answer is the newest.
  storeSent(trustId: string, sent: Promise<unknown>): number {
    storesSent += 1;
    const ticket = storesSent;
    const doc = recordOf(trustId);
    const waiting = new Set(doc.unanswered);
    waiting.add(sent);
    change(trustId, {
      newestStore: ticket,
      unanswered: waiting,
      phase: doc.loadError === null ? unlessLoading(doc, "storing") : doc.phase,
    });
    const answered = () => {
      const now = recordOf(trustId);
      const left = new Set(now.unanswered);
      left.delete(sent);
      change(trustId, { unanswered: left });
    };
    sent.then(answered, answered);
    return ticket;
  },
  isNewest(trustId: string, ticket: number): boolean {
    return recordOf(trustId).newestStore === ticket;
  },
  // A text stored by another part of the tab (the clause editor, a rebuild), or given up (Cancel):
  // no store still out speaks for the trust any more.
  supersede(trustId: string): number {
    storesSent += 1;
    change(trustId, { newestStore: storesSent });
    return storesSent;
  },
  // The newest store succeeded; an edit made since it was sent is still to be sent.
  stored(trustId: string) {
    const doc = recordOf(trustId);
    change(trustId, {
      unstored: null,
      phase: doc.phase === "storing" || doc.phase === "failed" ? "stored" : doc.phase,
    });
  },
  // What the trust keeps was replaced by a text already stored (the clause editor's rebuilt
  // text): the edits are given up for it.
  replaced(trustId: string) {
    storesSent += 1;
    const doc = recordOf(trustId);
    change(trustId, { unstored: null, newestStore: storesSent, phase: unlessLoading(doc, "stored"), loadError: null });
  },
  // The newest store failed: the text is kept for the next opening, with its error.
  storeFailed(trustId: string, text: string, error: string) {
    // An edit made since the store was sent is still to be sent: the document stays edited.
    const doc = recordOf(trustId);
    change(trustId, {
      unstored: { text, error },
      phase: unlessLoading(doc, doc.phase === "edited" ? "edited" : "failed"),
    });
  },
  // Given up (Cancel): nothing is kept for later.
  dropUnstored(trustId: string) {
    const doc = recordOf(trustId);
    change(trustId, { unstored: null, phase: doc.phase === "failed" && doc.loadError === null ? "shown" : doc.phase });
  },
  handEdits(trustId: string, handEdited: boolean) {
    if (recordOf(trustId).handEdited !== handEdited) change(trustId, { handEdited });
  },

  // Resolves once every store of the trust sent so far has answered.
  async answered(trustId: string) {
    const waiting = recordOf(trustId).unanswered;
    if (waiting.size > 0) await Promise.allSettled([...waiting]);
  },
};
