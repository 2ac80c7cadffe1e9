// The page's main store: the trust list, the open trust and its entities, the security state and
// the layout flags. In memory only: every start of the page begins with the initial values.
import { create } from "zustand";
import {
  changePassphrase,
  getAppLockEnabled,
  getInactivityTimeout,
  getLockState,
  getRecoveryCodes,
  lockApp,
  resetPassphraseWithRecovery,
  setAppLockEnabled,
  setInactivityTimeout,
  setPassphrase,
  takeFirstReads,
  unlockApp,
  verifyRecoveryCode,
} from "../bridge/security";
import type { EntityType, Trust, TrustEntities, UnlockResult } from "../bridge";

// The trust and backup commands, with their record checks, load with the screens that use them,
// not with the start-up script.
const trustCommands = () => import("../bridge/trusts");
const backupCommands = () => import("../bridge/backups");

// A command's rejection is its error text; anything else thrown is shown by its own text.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export type TrustChanges = {
  name?: string | null;
  type?: string | null;
  state?: string | null;
  effective_date?: string | null;
  is_draft?: boolean | null;
};

export type AppState = {
  trusts: Trust[];
  currentTrust: Trust | null;
  currentEntities: TrustEntities | null;
  isLoading: boolean;
  error: string | null;
  sidebarCollapsed: boolean;
  isDarkMode: boolean;
  isLocked: boolean;
  hasPassphrase: boolean;
  isInitialized: boolean;
  lockoutUntil: number | null;
  appLockEnabled: boolean;
  inactivityTimeout: number;

  initSecurity(): Promise<void>;
  setPassphrase(passphrase: string): Promise<void>;
  unlock(passphrase: string): Promise<UnlockResult>;
  lock(): Promise<void>;
  changePassphrase(currentPassphrase: string, newPassphrase: string): Promise<void>;
  getRecoveryCodes(): Promise<string[]>;
  verifyRecoveryCode(code: string): Promise<boolean>;
  resetPassphraseWithRecovery(recoveryCode: string, newPassphrase: string): Promise<void>;
  exportUnencryptedBackup(outputPath: string): Promise<string>;
  setAppLockEnabled(enabled: boolean): Promise<void>;
  setInactivityTimeout(minutes: number): Promise<void>;
  fetchTrusts(): Promise<void>;
  fetchTrust(id: string): Promise<void>;
  fetchEntities(trustId: string): Promise<void>;
  createTrust(name: string, trustType: string, state?: string, effectiveDate?: string): Promise<Trust>;
  updateTrust(id: string, changes: TrustChanges): Promise<void>;
  deleteTrust(id: string): Promise<void>;
  createEntity(entityType: EntityType, trustId: string, name: string, data: unknown): Promise<string>;
  updateEntity(entityType: EntityType, id: string, trustId: string, data: unknown): Promise<void>;
  deleteEntity(entityType: EntityType, id: string, trustId: string): Promise<void>;
  toggleSidebar(): void;
  toggleDarkMode(): void;
};

export const initialAppState = {
  trusts: [] as Trust[],
  currentTrust: null,
  currentEntities: null,
  isLoading: false,
  error: null,
  sidebarCollapsed: false,
  isDarkMode: false,
  isLocked: true,
  hasPassphrase: false,
  isInitialized: false,
  lockoutUntil: null,
  appLockEnabled: true,
  inactivityTimeout: 5,
} satisfies Partial<AppState>;

const nowSeconds = () => Math.floor(Date.now() / 1000);

let securityReading: Promise<void> | null = null;

export const useAppStore = create<AppState>()((set, get) => {
  const startLoading = () => set({ isLoading: true, error: null });
  const loadingFailed = (error: unknown) => set({ isLoading: false, error: errorText(error) });

  // A loading action that keeps what it read, or the failure's text in `error`; never throws.
  async function load(read: () => Promise<Partial<AppState>>) {
    startLoading();
    try {
      set({ ...(await read()), isLoading: false });
    } catch (error) {
      loadingFailed(error);
    }
  }

  // A writing action's call: loading while it runs; a failure's text goes to `error` and the
  // failure reaches the caller. Each action says itself what its success changes.
  async function write<T>(call: () => Promise<T>): Promise<T> {
    startLoading();
    try {
      return await call();
    } catch (error) {
      loadingFailed(error);
      throw error;
    }
  }

  // Logs a background failure under its description and passes it on.
  function logged(prefix: string) {
    return (error: unknown): never => {
      console.error(prefix, error);
      throw error;
    };
  }

  return {
    ...initialAppState,

    initSecurity() {
      // One reading at a time: the page starts it before its first render and the start-up gate
      // asks again when it mounts; both wait for the same answers.
      securityReading ??= (async () => {
        try {
          // The page's first reading takes what its first script asked for as the document started.
          const reads = takeFirstReads() ?? { getLockState, getAppLockEnabled, getInactivityTimeout };
          const lockState = await reads.getLockState();
          const appLockEnabled = await reads.getAppLockEnabled();
          const timeout = await reads.getInactivityTimeout();
          set({
            hasPassphrase: lockState.has_passphrase,
            isLocked: lockState.is_locked,
            lockoutUntil: lockState.lockout_until ?? null,
            appLockEnabled,
            inactivityTimeout: timeout ?? 5,
            isInitialized: true,
          });
        } catch (error) {
          console.error("Failed to init security:", error);
          set({ isInitialized: true });
        } finally {
          securityReading = null;
        }
      })();
      return securityReading;
    },

    async setPassphrase(passphrase) {
      await write(() => setPassphrase({ passphrase }));
      set({ hasPassphrase: true, isLocked: true, isLoading: false });
    },

    async unlock(passphrase) {
      set({ error: null });
      const result = await unlockApp({ passphrase });
      if (result.success) {
        set({ isLocked: false, lockoutUntil: null });
      } else if (typeof result.lockout_seconds === "number" && result.lockout_seconds > 0) {
        set({ lockoutUntil: nowSeconds() + result.lockout_seconds });
      }
      return result;
    },

    // The back end locks before it stores anything and answers so; an error (no database to
    // reach) still leaves the data screen, so an unattended window never keeps showing trusts.
    async lock() {
      try {
        await lockApp();
      } catch (error) {
        console.error("Failed to lock app:", error);
      }
      set({ isLocked: true });
    },

    async changePassphrase(currentPassphrase, newPassphrase) {
      await write(() => changePassphrase({ currentPassphrase, newPassphrase }));
      set({ isLoading: false });
    },

    getRecoveryCodes: () => getRecoveryCodes().catch(logged("Failed to get recovery codes:")),

    verifyRecoveryCode: (code) => verifyRecoveryCode({ code }).catch(logged("Failed to verify recovery code:")),

    async resetPassphraseWithRecovery(recoveryCode, newPassphrase) {
      await resetPassphraseWithRecovery({ recoveryCode, newPassphrase }).catch(
        logged("Failed to reset passphrase with recovery:"),
      );
    },

    exportUnencryptedBackup: (outputPath) =>
      backupCommands()
        .then(({ exportUnencryptedBackup }) => exportUnencryptedBackup({ outputPath }))
        .catch(logged("Failed to export unencrypted backup:")),

    async setAppLockEnabled(enabled) {
      await setAppLockEnabled({ enabled }).catch(logged("Failed to set app lock enabled:"));
      set(enabled ? { appLockEnabled: true } : { appLockEnabled: false, isLocked: false });
    },

    async setInactivityTimeout(minutes) {
      await setInactivityTimeout({ minutes }).catch(logged("Failed to set inactivity timeout:"));
      set({ inactivityTimeout: minutes });
    },

    fetchTrusts: () => load(async () => ({ trusts: await (await trustCommands()).getTrusts() })),
    fetchTrust: (id) => load(async () => ({ currentTrust: await (await trustCommands()).getTrust({ id }) })),
    fetchEntities: (trustId) =>
      load(async () => ({ currentEntities: await (await trustCommands()).getEntities({ trustId }) })),

    async createTrust(name, trustType, state, effectiveDate) {
      const args: { name: string; trustType: string; state?: string; effectiveDate?: string } = { name, trustType };
      if (state !== undefined) args.state = state;
      if (effectiveDate !== undefined) args.effectiveDate = effectiveDate;
      const trust = await write(async () => (await trustCommands()).createTrust(args));
      set({ trusts: [...get().trusts, trust], isLoading: false });
      return trust;
    },

    async updateTrust(id, changes) {
      startLoading();
      try {
        const trust = await (
          await trustCommands()
        ).updateTrust({
          id,
          name: changes.name ?? null,
          trustType: changes.type ?? null,
          state: changes.state ?? null,
          effectiveDate: changes.effective_date ?? null,
          isDraft: changes.is_draft ?? null,
        });
        set({
          trusts: get().trusts.map((t) => (t.id === id ? trust : t)),
          currentTrust: trust,
          isLoading: false,
        });
      } catch (error) {
        loadingFailed(error);
      }
    },

    async deleteTrust(id) {
      startLoading();
      try {
        await (await trustCommands()).deleteTrust({ id });
      } catch (error) {
        loadingFailed(error);
        return;
      }
      await get().fetchTrusts();
    },

    async createEntity(entityType, trustId, name, data) {
      const id = await write(async () => (await trustCommands()).createEntity({ entityType, trustId, name, data }));
      await get().fetchEntities(trustId);
      return id;
    },

    async updateEntity(entityType, id, trustId, data) {
      await write(async () => (await trustCommands()).updateEntity({ entityType, id, trustId, data }));
      await get().fetchEntities(trustId);
    },

    async deleteEntity(entityType, id, trustId) {
      await write(async () => (await trustCommands()).deleteEntity({ entityType, id, trustId }));
      await get().fetchEntities(trustId);
    },

    toggleSidebar: () => set((s) => ({ sidebarCollapsed: !s.sidebarCollapsed })),
    toggleDarkMode: () => set((s) => ({ isDarkMode: !s.isDarkMode })),
  };
});
