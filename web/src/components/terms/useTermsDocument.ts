// The data of the terms tab: the trust's stored terms (or, when it has none, the terms its
// clauses assemble to), their auto-save a delay after the last keystroke, the explicit save, the
// preview with placeholders filled and the return to the assembled text.
//
// An edit waiting for its auto-save is stored at once when the tab goes away, moves to another
// trust or the page is left (the window closing): typed text is never dropped. Save sends it
// itself; Cancel and a text from the clause editor drop it, so nothing given up is sent later. A
// store that fails keeps the text: the tab shows the error, and a tab opened on that trust later
// shows the unstored text again (until a store of it succeeds) rather than the older stored terms.
// A text that arrives late (the trust's terms read on opening, the assembled text after Cancel,
// the clause editor's rebuilt text) never takes the place of text the user typed or saved after
// it was asked for: that text stays, and is stored after it.
import { useEffect, useRef, useState } from "react";
import { WINDOW_CLOSING_EVENT } from "../../bridge";
import { generateTerms, generateTermsPreview, updateTrustTerms } from "../../bridge/terms";
import { getTrust } from "../../bridge/trusts";
import { errorText } from "../../stores/appStore";
import { useLatest } from "../useLatest";
import type { SaveStatus } from "./StatusIndicator";

export const TERMS_AUTOSAVE_DELAY_MS = 3000;
export const SAVED_SHOWN_MS = 2000;

// Per trust, the text whose store last failed and the failure, for as long as the page runs.
const unstored = new Map<string, { text: string; error: string }>();

// Answers may come back in any order, and a store that answers late may be overtaken by a newer
// one, by Cancel or by the clause editor's text. Only the answer of the newest store of a trust
// says what that trust keeps: an older failure must not bring back a text that was replaced or
// given up, an older success must not hide the failure of a newer store.
const newestStore = new Map<string, number>();
let storesSent = 0;
const claimNewest = (trustId: string) => {
  storesSent += 1;
  newestStore.set(trustId, storesSent);
  return storesSent;
};
const isNewest = (trustId: string, ticket: number) => newestStore.get(trustId) === ticket;

// Per trust, the stores whose answers have not come back. A tab opened on the trust reads its
// terms once they have: a failure still to come would otherwise leave the older stored text on
// screen, to be edited and stored over the text that failed.
const unanswered = new Map<string, Set<Promise<unknown>>>();
const sendTerms = (trustId: string, terms: string) => {
  const sent = updateTrustTerms({ trustId, terms });
  const waiting = unanswered.get(trustId) ?? new Set<Promise<unknown>>();
  unanswered.set(trustId, waiting);
  waiting.add(sent);
  const answered = () => {
    waiting.delete(sent);
    if (waiting.size === 0 && unanswered.get(trustId) === waiting) unanswered.delete(trustId);
  };
  sent.then(answered, answered);
  return sent;
};
const storesAnswered = async (trustId: string) => {
  const waiting = unanswered.get(trustId);
  if (waiting !== undefined) await Promise.allSettled([...waiting]);
};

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
  // Counts the user's own changes of the shown text (typing, Save). A text asked for before the
  // latest of them answers too late to be shown.
  const userChanges = useRef(0);

  const setTerms = (text: string) => {
    latest.current = text;
    setTermsState(text);
  };

  const stored = (id: string) => {
    unstored.delete(id);
    setFailure((f) => (f?.trustId === id ? null : f));
  };

  const storeFailed = (id: string, text: string, error: string) => {
    unstored.set(id, { text, error });
    if (shownTrust.current !== id) return;
    setFailure({ trustId: id, error });
  };

  const autoStore = async (id: string, text: string) => {
    const ticket = claimNewest(id);
    // The newest store's answer ends the trust's status, also while another trust is shown.
    const answered = (status: SaveStatus) => {
      if (isNewest(id, ticket)) setStatusOf((s) => (s.trustId === id ? { trustId: id, status } : s));
    };
    if (shownTrust.current === id) setStatusOf({ trustId: id, status: "saving" });
    try {
      await sendTerms(id, text);
      if (isNewest(id, ticket)) stored(id);
      answered("saved");
      if (savedTimer.current !== null) window.clearTimeout(savedTimer.current);
      savedTimer.current = window.setTimeout(
        () => setStatusOf((s) => (s.trustId === id && s.status === "saved" ? { trustId: id, status: "idle" } : s)),
        SAVED_SHOWN_MS,
      );
    } catch (e) {
      console.error("Debounced terms save failed:", errorText(e));
      if (isNewest(id, ticket)) storeFailed(id, text, errorText(e));
      answered("idle");
    }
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
    // The cleanup calls this effect's own copy of the reference.
    const flushOnLeave = flushLatest;
    const asked = userChanges.current;
    const show = (text: string) => {
      if (!current || userChanges.current !== asked) return;
      latest.current = text;
      setTermsState(text);
    };
    // Looked up once the read has answered, so a store that failed just before it counts.
    const keptUnstored = () => {
      const kept = unstored.get(trustId);
      if (kept === undefined || !current) return false;
      // Typed over already, the failed text stays unshown; its failure is still the trust's news.
      show(kept.text);
      setFailure({ trustId, error: kept.error });
      return true;
    };
    void (async () => {
      await storesAnswered(trustId);
      if (!current) return;
      try {
        const trust = await getTrust({ id: trustId });
        if (keptUnstored()) return;
        if (typeof trust.terms === "string" && trust.terms.trim() !== "") {
          show(trust.terms);
          return;
        }
      } catch (e) {
        if (keptUnstored()) return;
        console.error("Failed to load saved terms:", errorText(e));
      }
      try {
        show(await generateTerms({ trustId }));
      } catch (e) {
        console.error("Failed to generate terms:", errorText(e));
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
    const ticket = claimNewest(id);
    // The Save button shows this store's progress; an auto-save it overtook shows none any more.
    const overtaken = () =>
      setStatusOf((s) => (s.trustId === id && s.status === "saving" ? { trustId: id, status: "idle" } : s));
    try {
      await sendTerms(id, text);
      if (isNewest(id, ticket)) {
        stored(id);
        overtaken();
      }
    } catch (e) {
      console.error("Failed to save terms:", errorText(e));
      // The caller shows this failure; the text is kept for the next opening all the same.
      if (isNewest(id, ticket)) {
        unstored.set(id, { text, error: errorText(e) });
        overtaken();
      }
      throw errorText(e);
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
    claimNewest(trustId);
    setStatusOf({ trustId, status: "idle" });
    setTerms(text);
    stored(trustId);
  };

  // Cancel: the edits are given up, so none is kept for later either, and the one waiting for its
  // auto-save is never sent: that store would write the given-up text, or the assembled text the
  // user did not ask to store, over the stored terms.
  const reassemble = async () => {
    takePending();
    // A store still out no longer speaks for what the trust keeps, nor for its status.
    claimNewest(trustId);
    setStatusOf({ trustId, status: "idle" });
    stored(trustId);
    const id = trustId;
    const asked = userChanges.current;
    try {
      const assembled = await generateTerms({ trustId: id });
      if (shownTrust.current === id && userChanges.current === asked) setTerms(assembled);
    } catch {
      // The edited text stays shown.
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
    const ticket = claimNewest(id);
    setStatusOf({ trustId: id, status: "idle" });
    stored(id);
    return (rebuilt: string | null) => {
      const changed = userChanges.current !== asked;
      if (rebuilt === null) {
        if (waiting === null || changed) return;
        if (shownTrust.current === id) startAutoSave();
        else void autoStore(id, waitingText);
        return;
      }
      if (shownTrust.current === id && !changed && isNewest(id, ticket)) showStored(rebuilt);
    };
  };

  const status = statusOf.trustId === trustId ? statusOf.status : "idle";
  const saveError = failure !== null && failure.trustId === trustId ? failure.error : null;

  return { terms, showStored, beginRebuild, status, saveError, preview, edit, save, loadPreview, reassemble };
}
