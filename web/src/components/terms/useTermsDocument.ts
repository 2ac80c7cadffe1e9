// The data of the terms tab: the trust's stored terms (or, when it has none, the terms its
// clauses assemble to), their auto-save a delay after the last keystroke, the explicit save, the
// preview with placeholders filled and the return to the assembled text.
//
// An edit waiting for its auto-save is stored at once when the tab goes away, moves to another
// trust or the page is left (the window closing): typed text is never dropped. Save sends it
// itself; Cancel and a text from the clause editor drop it, so nothing given up is sent later. A
// store that fails keeps the text: the tab shows the error, and a tab opened on that trust later
// shows the unstored text again (until a store of it succeeds) rather than the older stored terms.
// Cancel shows the document as it is kept again: the stored terms that its exports print. A text
// that arrives late (the trust's terms read on opening or after Cancel, the clause editor's
// rebuilt text) never takes the place of text the user typed or saved after it was asked for:
// that text stays, and is stored after it. Until the text is there the tab has nothing to edit:
// what the user types goes into the text that is stored. The state of each trust's document lives
// in termsDocumentState.ts.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { WINDOW_CLOSING_EVENT } from "../../bridge";
import {
  generateTerms,
  generateTermsPreview,
  rebuildTrustTerms,
  termsHaveHandEdits,
  updateTrustTerms,
} from "../../bridge/terms";
import { getTrust } from "../../bridge/trusts";
import { errorText } from "../../stores/appStore";
import { useLatest } from "../useLatest";
import type { SaveStatus } from "./StatusIndicator";
import { termsDocuments } from "./termsDocumentState";

export const TERMS_AUTOSAVE_DELAY_MS = 3000;
export const SAVED_SHOWN_MS = 2000;

// Sends a store of the trust's text; the document's state records it.
const sendTerms = (trustId: string, terms: string) => {
  const sent = updateTrustTerms({ trustId, terms });
  const ticket = termsDocuments.storeSent(trustId, sent);
  return { sent, ticket };
};

// The trust's document as it is kept: its stored terms, or for a trust with none the terms its
// clauses assemble to, which is what its documents print.
async function readKept(trustId: string): Promise<string> {
  const trust = await getTrust({ id: trustId });
  if (typeof trust.terms === "string" && trust.terms.trim() !== "") return trust.terms;
  return generateTerms({ trustId });
}

export function useTermsDocument(trustId: string, autoSave: boolean) {
  const [terms, setTermsState] = useState("");
  const latest = useRef("");
  const pending = useRef<{ trustId: string; timer: number } | null>(null);
  // The trust whose text the tab shows; null once the tab has gone. A store's answer shows its
  // error only while its trust is still the one shown.
  const shownTrust = useRef<string | null>(null);
  const savedTimer = useRef<number | null>(null);
  // Kept with its trust like the failure: another trust's store says nothing of this one's.
  const [statusOf, setStatusOf] = useState<{ trustId: string; status: SaveStatus }>({ trustId, status: "idle" });
  // Kept with its trust, so a failure is shown only beside that trust's text.
  const [failure, setFailure] = useState<{ trustId: string; error: string } | null>(null);
  const [preview, setPreview] = useState("");
  // The trust whose text this tab has shown since it opened on it.
  const [shownFor, setShownFor] = useState<string | null>(null);
  // Counts the user's own changes of the shown text (typing, Save). A text asked for before the
  // latest of them answers too late to be shown.
  const userChanges = useRef(0);

  const setTerms = (text: string) => {
    latest.current = text;
    setTermsState(text);
  };

  const document = useSyncExternalStore(termsDocuments.subscribe, () => termsDocuments.of(trustId));
  // Counts the reads of the kept text (on opening, after Cancel); only the newest may show.
  const reads = useRef(0);

  // Asks whether the stored terms hold hand edits the clauses no longer match; the newest
  // question's answer counts.
  const handEditsAsked = useRef(0);
  const checkHandEdits = (id: string) => {
    const asked = ++handEditsAsked.current;
    termsHaveHandEdits({ trustId: id })
      .then((edited) => {
        if (asked === handEditsAsked.current) termsDocuments.handEdits(id, edited === true);
      })
      .catch((e) => console.warn("Could not compare the terms with their clauses:", errorText(e)));
  };

  // The trust's failure goes; another trust's stays with it.
  const clearFailure = (id: string) => setFailure((f) => (f?.trustId === id ? null : f));

  const stored = (id: string) => {
    termsDocuments.stored(id);
    clearFailure(id);
  };

  const storeFailed = (id: string, text: string, error: string) => {
    termsDocuments.storeFailed(id, text, error);
    if (shownTrust.current !== id) return;
    setFailure({ trustId: id, error });
  };

  const autoStore = async (id: string, text: string) => {
    const { sent, ticket } = sendTerms(id, text);
    const isNewest = () => termsDocuments.isNewest(id, ticket);
    // The newest store's answer ends the trust's status, also while another trust is shown.
    const answered = (status: SaveStatus) => {
      if (isNewest()) setStatusOf((s) => (s.trustId === id ? { trustId: id, status } : s));
    };
    if (shownTrust.current === id) setStatusOf({ trustId: id, status: "saving" });
    try {
      await sent;
      if (isNewest()) stored(id);
      answered("saved");
      if (savedTimer.current !== null) window.clearTimeout(savedTimer.current);
      savedTimer.current = window.setTimeout(
        () => setStatusOf((s) => (s.trustId === id && s.status === "saved" ? { trustId: id, status: "idle" } : s)),
        SAVED_SHOWN_MS,
      );
    } catch (e) {
      console.error("Debounced terms save failed:", errorText(e));
      if (isNewest()) storeFailed(id, text, errorText(e));
      answered("idle");
    }
    // Whatever the answer, the stored text may have changed under the offer to rebuild.
    if (shownTrust.current === id) checkHandEdits(id);
  };

  // The edit waiting for its auto-save, taken off its timer; null when there is none.
  const takePending = () => {
    const waiting = pending.current;
    if (waiting !== null) window.clearTimeout(waiting.timer);
    pending.current = null;
    return waiting;
  };

  // Stores the edit waiting for its auto-save now, if there is one.
  const flush = () => {
    const waiting = takePending();
    if (waiting !== null) void autoStore(waiting.trustId, latest.current);
  };
  const flushLatest = useLatest(flush);

  useEffect(() => {
    let current = true;
    shownTrust.current = trustId;
    termsDocuments.open(trustId);
    // The cleanup calls this effect's own copy of the reference.
    const flushOnLeave = flushLatest;
    const asked = userChanges.current;
    const read = ++reads.current;
    const show = (text: string) => {
      if (!current || userChanges.current !== asked || reads.current !== read) return;
      latest.current = text;
      setTermsState(text);
      setShownFor(trustId);
      termsDocuments.show(trustId);
      checkHandEdits(trustId);
    };
    // Looked up once the read has answered, so a store that failed just before it counts.
    const keptUnstored = () => {
      const kept = termsDocuments.of(trustId).unstored;
      if (kept === null || !current) return false;
      show(kept.text);
      setFailure({ trustId, error: kept.error });
      return true;
    };
    void (async () => {
      await termsDocuments.answered(trustId);
      if (!current) return;
      let failure = "";
      try {
        const trust = await getTrust({ id: trustId });
        if (keptUnstored()) return;
        if (typeof trust.terms === "string" && trust.terms.trim() !== "") {
          show(trust.terms);
          return;
        }
      } catch (e) {
        if (keptUnstored()) return;
        failure = errorText(e);
        console.error("Failed to load saved terms:", failure);
      }
      try {
        show(await generateTerms({ trustId }));
      } catch (e) {
        console.error("Failed to generate terms:", errorText(e));
        // A trust without stored terms and without clauses to assemble them from shows it has
        // none; one whose terms could not be read says so, and offers nothing to edit.
        if (!current) return;
        if (failure === "") show("");
        else {
          termsDocuments.loadFailed(trustId, failure);
          setShownFor(trustId);
        }
      }
    })();
    return () => {
      current = false;
      shownTrust.current = null;
      flushOnLeave.current();
    };
  }, [trustId, flushLatest]);

  useEffect(() => {
    // The window closing or the page reloading: the edit is sent before the page goes.
    const leave = () => flushLatest.current();
    window.addEventListener(WINDOW_CLOSING_EVENT, leave);
    window.addEventListener("pagehide", leave);
    return () => {
      window.removeEventListener(WINDOW_CLOSING_EVENT, leave);
      window.removeEventListener("pagehide", leave);
      if (savedTimer.current !== null) window.clearTimeout(savedTimer.current);
    };
  }, [flushLatest]);

  // The shown text goes to its auto-save a delay from now.
  const startAutoSave = () => {
    if (!autoSave) return;
    if (pending.current !== null) window.clearTimeout(pending.current.timer);
    pending.current = { trustId, timer: window.setTimeout(flush, TERMS_AUTOSAVE_DELAY_MS) };
  };

  const edit = (text: string) => {
    if (!termsDocuments.edit(trustId)) return;
    userChanges.current += 1;
    setTerms(text);
    startAutoSave();
  };

  // Resolves when stored; rejects with the error text otherwise. It sends the edit waiting for
  // its auto-save, so that one is not sent a second time behind it.
  const save = async () => {
    userChanges.current += 1;
    takePending();
    const text = latest.current;
    const id = trustId;
    const { sent, ticket } = sendTerms(id, text);
    const isNewest = () => termsDocuments.isNewest(id, ticket);
    // The Save button shows this store's progress; an auto-save it overtook shows none any more.
    const overtaken = () =>
      setStatusOf((s) => (s.trustId === id && s.status === "saving" ? { trustId: id, status: "idle" } : s));
    try {
      await sent;
      if (isNewest()) {
        stored(id);
        overtaken();
      }
    } catch (e) {
      console.error("Failed to save terms:", errorText(e));
      // The caller shows this failure; the text is kept for the next opening all the same.
      if (isNewest()) {
        termsDocuments.storeFailed(id, text, errorText(e));
        overtaken();
      }
      throw errorText(e);
    } finally {
      if (shownTrust.current === id) checkHandEdits(id);
    }
  };

  // True when a preview is there to show.
  const loadPreview = async (): Promise<boolean> => {
    try {
      setPreview(await generateTermsPreview({ trustId }));
      return true;
    } catch (e) {
      console.error("Failed to generate preview:", errorText(e));
      return false;
    }
  };

  // Text another part of the tab (the clause editor) has stored already; it takes the place of
  // the edits, so none of them is sent after it.
  const showStored = (text: string) => {
    takePending();
    termsDocuments.replaced(trustId);
    setStatusOf({ trustId, status: "idle" });
    setTerms(text);
    clearFailure(trustId);
    checkHandEdits(trustId);
  };

  // Cancel: the edits are given up, so none is kept for later either, and the one waiting for its
  // auto-save is never sent: that store would write the given-up text over the stored terms. The
  // tab then reads the document as it is kept, as on opening: the stored terms, which the exports
  // print (the assembled text only for a trust with none). The text the clauses assemble to would
  // show a document that is neither kept nor exported, and the next edit would store it over the
  // user's saved words. The read waits for the stores still out, so it sees the last one that
  // reached the trust. Rejects with the error text when nothing could be read; the edited text
  // then stays shown.
  const discardEdits = async () => {
    const id = trustId;
    takePending();
    // A store still out no longer speaks for what the trust keeps, nor for its status.
    termsDocuments.supersede(id);
    setStatusOf({ trustId: id, status: "idle" });
    termsDocuments.dropUnstored(id);
    clearFailure(id);
    // A tab still reading its trust's text (Cancel pressed while it moved to another trust) or that
    // could not read it has nothing shown to put back: the read under way, or its error, stands.
    if (shownFor !== id || !termsDocuments.editable(id)) return;
    const read = ++reads.current;
    const current = () => shownTrust.current === id && reads.current === read;
    termsDocuments.open(id);
    try {
      await termsDocuments.answered(id);
      const text = await readKept(id);
      if (!current()) return;
      setTerms(text);
      termsDocuments.show(id);
      checkHandEdits(id);
    } catch (e) {
      console.error("Failed to read the kept terms:", errorText(e));
      if (!current()) return;
      termsDocuments.show(id);
      throw errorText(e);
    }
  };

  // The clause editor begins to rebuild the text from the clauses the user changed, which takes
  // the place of the edits: the one waiting for its auto-save is not sent behind the rebuilt
  // text, and a store still out no longer speaks for the trust. Returns what takes the rebuilt
  // text once stored (or null when the rebuild failed, and the edit goes back to its auto-save).
  // Text the user typed or saved in between stays shown, with its own store to come or sent
  // after the rebuilt text's; so does the text of a Cancel or of a rebuild begun later.
  const beginRebuild = () => {
    const id = trustId;
    const asked = userChanges.current;
    const waiting = takePending();
    const waitingText = latest.current;
    const ticket = termsDocuments.supersede(id);
    setStatusOf({ trustId: id, status: "idle" });
    termsDocuments.dropUnstored(id);
    clearFailure(id);
    return (rebuilt: string | null) => {
      const changed = userChanges.current !== asked;
      if (rebuilt === null) {
        if (waiting === null || changed) return;
        if (shownTrust.current === id) startAutoSave();
        else void autoStore(id, waitingText);
        return;
      }
      if (shownTrust.current === id && !changed && termsDocuments.isNewest(id, ticket)) showStored(rebuilt);
      // Stored either way: whether hand edits remain is asked again.
      else if (shownTrust.current === id) checkHandEdits(id);
    };
  };

  // The user asked to rebuild the document from its clauses (the question about hand edits
  // answered): the assembled text is stored in place of the edited one and shown. Rejects with
  // the error text when the rebuild failed; the edited text then stays.
  const rebuild = async () => {
    const handBack = beginRebuild();
    try {
      const text = await rebuildTrustTerms({ trustId });
      handBack(text);
    } catch (e) {
      handBack(null);
      throw errorText(e);
    }
  };

  const status = statusOf.trustId === trustId ? statusOf.status : "idle";
  const saveError = failure !== null && failure.trustId === trustId ? failure.error : null;

  // Until this tab has shown its trust's text, the text it holds belongs to no read of it.
  const loading = shownFor !== trustId || document.phase === "loading";
  const loadError = !loading && document.phase === "failed" ? document.loadError : null;

  return {
    terms,
    loading,
    loadError,
    handEdited: document.handEdited,
    showStored,
    beginRebuild,
    rebuild,
    status,
    saveError,
    preview,
    edit,
    save,
    loadPreview,
    discardEdits,
  };
}
