// The data of the terms tab: the trust's stored terms (or, when it has none, the terms its
// clauses assemble to), their auto-save a delay after the last keystroke, the explicit save, the
// preview with placeholders filled and the return to the assembled text.
import { useEffect, useRef, useState } from "react";
import { generateTerms, generateTermsPreview, updateTrustTerms } from "../../bridge/terms";
import { getTrust } from "../../bridge/trusts";
import { errorText } from "../../stores/appStore";
import type { SaveStatus } from "./StatusIndicator";

export const TERMS_AUTOSAVE_DELAY_MS = 3000;
export const SAVED_SHOWN_MS = 2000;

export function useTermsDocument(trustId: string, autoSave: boolean) {
  const [terms, setTermsState] = useState("");
  const latest = useRef("");
  const timer = useRef<number | null>(null);
  const savedTimer = useRef<number | null>(null);
  const [status, setStatus] = useState<SaveStatus>("idle");
  const [preview, setPreview] = useState("");

  const setTerms = (text: string) => {
    latest.current = text;
    setTermsState(text);
  };

  useEffect(() => {
    let current = true;
    const show = (text: string) => {
      if (!current) return;
      latest.current = text;
      setTermsState(text);
    };
    void (async () => {
      try {
        const trust = await getTrust({ id: trustId });
        if (typeof trust.terms === "string" && trust.terms.trim() !== "") {
          show(trust.terms);
          return;
        }
      } catch (e) {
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
      // An edit of this trust not yet stored is dropped with it.
      if (timer.current !== null) window.clearTimeout(timer.current);
      timer.current = null;
    };
  }, [trustId]);

  useEffect(
    () => () => {
      if (savedTimer.current !== null) window.clearTimeout(savedTimer.current);
    },
    [],
  );

  const edit = (text: string) => {
    setTerms(text);
    if (!autoSave) return;
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = window.setTimeout(async () => {
      timer.current = null;
      setStatus("saving");
      try {
        await updateTrustTerms({ trustId, terms: latest.current });
        setStatus("saved");
        if (savedTimer.current !== null) window.clearTimeout(savedTimer.current);
        savedTimer.current = window.setTimeout(() => setStatus("idle"), SAVED_SHOWN_MS);
      } catch (e) {
        console.error("Debounced terms save failed:", errorText(e));
        setStatus("idle");
      }
    }, TERMS_AUTOSAVE_DELAY_MS);
  };

  // Resolves when stored; rejects with the error text otherwise.
  const save = async () => {
    try {
      await updateTrustTerms({ trustId, terms: latest.current });
    } catch (e) {
      console.error("Failed to save terms:", errorText(e));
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

  const reassemble = async () => {
    try {
      setTerms(await generateTerms({ trustId }));
    } catch {
      // The edited text stays shown.
    }
  };

  return { terms, setTerms, status, preview, edit, save, loadPreview, reassemble };
}
