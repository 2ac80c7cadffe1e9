// The tax identifier's commands for the tax tab: store a checked value and read back what was
// stored, clear it, and change the trust's effective date. The form state lives with the page.
import { clearTrustTaxId, getTrustTaxId, setTrustTaxId, updateTrust } from "../../bridge/trusts";
import { useAppStore } from "../../stores/appStore";
import { taxIdSchema } from "../../lib/validation";
import type { TaxIdType } from "../../lib/format";
import { errorText } from "./pageState";

// Lives with the page, so the reveal choice outlasts a change of tab.
export type TaxIdState = {
  revealed: boolean;
  editing: boolean;
  idType: TaxIdType;
  input: string;
  message: string | null;
  saving: boolean;
};

export const TAX_ID_START: TaxIdState = {
  revealed: false,
  editing: false,
  idType: "ssn",
  input: "",
  message: null,
  saving: false,
};

type Options = {
  trustId: string;
  state: TaxIdState;
  update: (patch: Partial<TaxIdState>) => void;
  setValue: (value: string | null) => void;
  // Null clears the form's error: its save went through.
  setPageError: (text: string | null) => void;
};

export function useTaxId({ trustId, state, update, setValue, setPageError }: Options) {
  const save = async () => {
    const trimmed = state.input.trim();
    if (!trustId || trimmed === "") return;
    update({ message: null });
    const checked = taxIdSchema.safeParse({ type: state.idType, value: trimmed });
    if (!checked.success) {
      update({ message: checked.error.issues[0]?.message || "Invalid Tax ID" });
      return;
    }
    update({ saving: true });
    try {
      await setTrustTaxId({ trustId, taxId: trimmed });
      setValue(await getTrustTaxId({ trustId }));
      setPageError(null);
      update({ input: "", editing: false });
    } catch (e) {
      setPageError(errorText(e, ""));
    } finally {
      update({ saving: false });
    }
  };

  const clear = async () => {
    if (!trustId) return;
    update({ saving: true });
    try {
      await clearTrustTaxId({ trustId });
      setValue(null);
      setPageError(null);
      update({ input: "", editing: false });
    } catch (e) {
      setPageError(errorText(e, ""));
    } finally {
      update({ saving: false });
    }
  };

  const changeEffectiveDate = async (day: string) => {
    try {
      await updateTrust({ id: trustId, effectiveDate: day === "" ? null : day });
      await useAppStore.getState().fetchTrust(trustId);
      setPageError(null);
    } catch (e) {
      setPageError(errorText(e, ""));
    }
  };

  return { save, clear, changeEffectiveDate };
}
