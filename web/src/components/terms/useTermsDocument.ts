// The data of the terms tab: the trust's stored terms (or, when it has none, the terms its
// clauses assemble to), their auto-save a delay after the last keystroke, the explicit save, the
// preview with placeholders filled and the return to the assembled text.
//
// An edit waiting for its auto-save is stored at once when the tab goes away, moves to another
// trust or the page is left (the window closing): typed text is never dropped. A store that
// fails keeps the text: the tab shows the error, and a tab opened on that trust later shows the
// unstored text again (until a store of it succeeds) rather than the older stored terms.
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

export function useTermsDocument(trustId: string, autoSave: boolean) {
  const [terms, setTermsState] = useState("");
  const latest = useRef("");
  const pending = useRef<{ trustId: string; timer: number } | null>(null);
  // The trust whose text the tab shows; null once the tab has gone. A store's answer changes the
  // status and the error only while its trust is still the one shown.
  const shownTrust = useRef<string | null>(null);
  const savedTimer = useRef<number | null>(null);
  const [status, setStatus] = useState<SaveStatus>("idle");
  // Kept with its trust, so a failure is shown only beside that trust's text.
  const [failure, setFailure] = useState<{ trustId: string; error: string } | null>(null);
  const [preview, setPreview] = useState("");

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
    const shown = () => shownTrust.current === id;
    if (shown()) setStatus("saving");
    try {
      await updateTrustTerms({ trustId: id, terms: text });
      stored(id);
      if (!shown()) return;
      setStatus("saved");
      if (savedTimer.current !== null) window.clearTimeout(savedTimer.current);
      savedTimer.current = window.setTimeout(() => setStatus("idle"), SAVED_SHOWN_MS);
    } catch (e) {
      console.error("Debounced terms save failed:", errorText(e));
      storeFailed(id, text, errorText(e));
      if (shown()) setStatus("idle");
    }
  };

  // Stores the edit waiting for its auto-save now, if there is one.
  const flush = () => {
    const waiting = pending.current;
    if (waiting === null) return;
    window.clearTimeout(waiting.timer);
    pending.current = null;
    void autoStore(waiting.trustId, latest.current);
  };
  const flushLatest = useLatest(flush);

  useEffect(() => {
    let current = true;
    shownTrust.current = trustId;
    // The cleanup calls this effect's own copy of the reference.
    const flushOnLeave = flushLatest;
    const show = (text: string) => {
      if (!current) return;
      latest.current = text;
      setTermsState(text);
    };
    // Looked up once the read has answered, so a store that failed just before it counts.
    const keptUnstored = () => {
      const kept = unstored.get(trustId);
      if (kept === undefined || !current) return false;
      show(kept.text);
      setFailure({ trustId, error: kept.error });
      return true;
    };
    void (async () => {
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

  const edit = (text: string) => {
    setTerms(text);
    if (!autoSave) return;
    if (pending.current !== null) window.clearTimeout(pending.current.timer);
    pending.current = { trustId, timer: window.setTimeout(flush, TERMS_AUTOSAVE_DELAY_MS) };
  };

  // Resolves when stored; rejects with the error text otherwise.
  const save = async () => {
    const text = latest.current;
    try {
      await updateTrustTerms({ trustId, terms: text });
      stored(trustId);
    } catch (e) {
      console.error("Failed to save terms:", errorText(e));
      // The caller shows this failure; the text is kept for the next opening all the same.
      unstored.set(trustId, { text, error: errorText(e) });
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

  // Text another part of the tab (the clause editor) has stored already.
  const showStored = (text: string) => {
    setTerms(text);
    stored(trustId);
  };

  // Cancel: the edits are given up, so none is kept for later either.
  const reassemble = async () => {
    stored(trustId);
    try {
      setTerms(await generateTerms({ trustId }));
    } catch {
      // The edited text stays shown.
    }
  };

  const saveError = failure !== null && failure.trustId === trustId ? failure.error : null;

  return { terms, showStored, status, saveError, preview, edit, save, loadPreview, reassemble };
}
