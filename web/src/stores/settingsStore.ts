// Display settings kept between runs in local storage under "brindlemar-settings" as
// {"state": {"darkMode", "autoSave"}, "version": 0}. An entry of another version, or one that
// is not valid JSON, is ignored and the defaults stay.
import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";

export const SETTINGS_STORAGE_KEY = "brindlemar-settings";

export type SettingsState = {
  darkMode: boolean;
  autoSave: boolean;
  toggleDarkMode(): void;
  toggleAutoSave(): void;
};

export const useSettingsStore = create<SettingsState>()(
  persist(
    (set) => ({
      darkMode: false,
      autoSave: true,
      toggleDarkMode: () => set((s) => ({ darkMode: !s.darkMode })),
      toggleAutoSave: () => set((s) => ({ autoSave: !s.autoSave })),
    }),
    {
      name: SETTINGS_STORAGE_KEY,
      version: 0,
      storage: createJSONStorage(() => localStorage),
      partialize: (s) => ({ darkMode: s.darkMode, autoSave: s.autoSave }),
      // Only the two settings are taken from the entry, and only when they are booleans.
      merge: (persisted, current) => {
        const stored = (persisted ?? {}) as Partial<Record<"darkMode" | "autoSave", unknown>>;
        return {
          ...current,
          ...(typeof stored.darkMode === "boolean" ? { darkMode: stored.darkMode } : {}),
          ...(typeof stored.autoSave === "boolean" ? { autoSave: stored.autoSave } : {}),
        };
      },
    },
  ),
);
