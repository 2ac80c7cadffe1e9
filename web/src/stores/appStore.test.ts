// @vitest-environment jsdom
/// <reference types="vite/client" />
import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../test/fakeBridge";
import { initialAppState, useAppStore } from "./appStore";
import firstReadsScript from "../../public/first-reads.js?raw";

let bridge: FakeBridge;
const store = () => useAppStore.getState();
const trust = (id: string, name = id) => ({ id, name, type: "revocable" });

beforeEach(() => {
  bridge = installFakeBridge();
  useAppStore.setState({ ...initialAppState });
  delete window.__BRINDLEMAR_FIRST_READS__;
});

// The page's first script, run as the document would run it.
const runFirstReads = () => new Function(firstReadsScript)();

describe("initSecurity", () => {
  it("takes the lock state and both settings; a stored timeout of 0 stays 0", async () => {
    bridge.handlers = {
      get_lock_state: () => ({ has_passphrase: true, is_locked: false, lockout_until: 1900000000 }),
      get_app_lock_enabled: () => false,
      get_inactivity_timeout: () => 0,
    };
    await store().initSecurity();
    expect(store()).toMatchObject({
      hasPassphrase: true,
      isLocked: false,
      lockoutUntil: 1900000000,
      appLockEnabled: false,
      inactivityTimeout: 0,
      isInitialized: true,
    });
    expect(bridge.calls.map(([c]) => c)).toEqual(["get_lock_state", "get_app_lock_enabled", "get_inactivity_timeout"]);
  });

  it("a second call while the first reads shares its answers; a later call reads afresh", async () => {
    bridge.handlers = {
      get_lock_state: () => ({ has_passphrase: true, is_locked: true, lockout_until: null }),
      get_app_lock_enabled: () => true,
      get_inactivity_timeout: () => 7,
    };
    const first = store().initSecurity();
    const second = store().initSecurity();
    expect(second).toBe(first);
    await second;
    expect(bridge.calls.map(([c]) => c)).toEqual(["get_lock_state", "get_app_lock_enabled", "get_inactivity_timeout"]);
    await store().initSecurity();
    expect(bridge.calls).toHaveLength(6);
  });

  it("an absent timeout gives 5", async () => {
    bridge.handlers = {
      get_lock_state: () => ({ has_passphrase: true, is_locked: true, lockout_until: null }),
      get_app_lock_enabled: () => true,
      get_inactivity_timeout: () => null,
    };
    await store().initSecurity();
    expect(store().inactivityTimeout).toBe(5);
  });

  it("a failing command ends it at once with the initial values, logged and swallowed", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.handlers = {
      get_lock_state: () => ({ has_passphrase: true, is_locked: false, lockout_until: null }),
      get_app_lock_enabled: () => {
        throw "poisoned lock: another task failed inside";
      },
    };
    await store().initSecurity();
    expect(store()).toMatchObject({
      isInitialized: true,
      hasPassphrase: false,
      isLocked: true,
      appLockEnabled: true,
      inactivityTimeout: 5,
    });
    expect(error).toHaveBeenCalledWith("Failed to init security:", "poisoned lock: another task failed inside");
    expect(bridge.calls).toHaveLength(2);
  });
});

describe("the first reads", () => {
  const answers = {
    get_lock_state: () => ({ has_passphrase: true, is_locked: true, lockout_until: null }),
    get_app_lock_enabled: () => false,
    get_inactivity_timeout: () => 12,
  };

  it("are asked for by the first script at once, and the first reading takes them without asking again", async () => {
    bridge.handlers = { ...answers };
    runFirstReads();
    expect(bridge.calls.map(([c]) => c)).toEqual(["get_lock_state", "get_app_lock_enabled", "get_inactivity_timeout"]);
    await store().initSecurity();
    expect(store()).toMatchObject({
      hasPassphrase: true,
      isLocked: true,
      appLockEnabled: false,
      inactivityTimeout: 12,
      isInitialized: true,
    });
    expect(bridge.calls).toHaveLength(3);
    // Taken once: the next reading asks the back end, and sees what it answers now.
    bridge.handlers.get_inactivity_timeout = () => 30;
    await store().initSecurity();
    expect(bridge.calls).toHaveLength(6);
    expect(store().inactivityTimeout).toBe(30);
  });

  // An answer that fails before the page takes it is never an unhandled rejection either: the
  // test run itself fails on one.
  it("a failed or malformed first answer fails that reading as a failed command does", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const cases = [
      ["get_lock_state", "the database is busy", "the database is busy"],
      ["get_app_lock_enabled", "yes", "The answer to get_app_lock_enabled was not in the expected form"],
      ["get_inactivity_timeout", "no timeout", "no timeout"],
    ] as const;
    for (const [cmd, answer, reported] of cases) {
      useAppStore.setState({ ...initialAppState });
      bridge.handlers = {
        ...answers,
        [cmd]: () => {
          if (answer === "yes") return answer;
          throw answer;
        },
      };
      runFirstReads();
      // Every answer has arrived before the page's script takes any.
      await new Promise((resolve) => setTimeout(resolve, 0));
      await store().initSecurity();
      expect(error).toHaveBeenLastCalledWith("Failed to init security:", reported);
      expect(store()).toMatchObject({ isInitialized: true, hasPassphrase: false, isLocked: true });
    }
  });

  it("a page without the bridge asks nothing early, and its reading asks the back end", async () => {
    bridge.handlers = { ...answers };
    const { __BRINDLEMAR__: saved } = window;
    delete (window as { __BRINDLEMAR__?: unknown }).__BRINDLEMAR__;
    runFirstReads();
    Object.defineProperty(window, "__BRINDLEMAR__", { configurable: true, value: saved });
    expect(window.__BRINDLEMAR_FIRST_READS__).toBeUndefined();
    await store().initSecurity();
    expect(bridge.calls).toHaveLength(3);
    expect(store().inactivityTimeout).toBe(12);
  });
});

describe("unlock", () => {
  it.each([
    ["accepted", { success: true, failed_attempts: 0, lockout_seconds: null }, { isLocked: false, lockoutUntil: null }],
    ["refused", { success: false, failed_attempts: 1, lockout_seconds: null }, { isLocked: true, lockoutUntil: 1000 }],
    [
      "refused, zero lockout",
      { success: false, failed_attempts: 2, lockout_seconds: 0 },
      { isLocked: true, lockoutUntil: 1000 },
    ],
    [
      "locked out",
      { success: false, failed_attempts: 3, lockout_seconds: 300 },
      { isLocked: true, lockoutUntil: 1_700_000_300 },
    ],
  ])("%s", async (_, result, expected) => {
    vi.spyOn(Date, "now").mockReturnValue(1_700_000_000_900);
    useAppStore.setState({ lockoutUntil: 1000, error: "old" });
    bridge.handlers = { unlock_app: () => result };
    await expect(store().unlock("pass")).resolves.toEqual(result);
    expect(store()).toMatchObject({ ...expected, error: null });
    expect(bridge.calls).toEqual([["unlock_app", { passphrase: "pass" }]]);
  });

  it("a failing command rethrows and changes nothing", async () => {
    bridge.handlers = {
      unlock_app: () => {
        throw "database is locked";
      },
    };
    await expect(store().unlock("pass")).rejects.toBe("database is locked");
    expect(store().isLocked).toBe(true);
  });
});

describe("security actions", () => {
  it("setPassphrase marks the passphrase set and the application locked; its failure is kept and rethrown", async () => {
    useAppStore.setState({ isLocked: false });
    bridge.handlers = { set_passphrase: () => "Passphrase set successfully" };
    await store().setPassphrase("abcdef1!");
    expect(store()).toMatchObject({ hasPassphrase: true, isLocked: true, isLoading: false });

    useAppStore.setState({ ...initialAppState });
    bridge.handlers = {
      set_passphrase: () => {
        throw "Passphrase must contain at least one symbol";
      },
    };
    await expect(store().setPassphrase("abcdefé1")).rejects.toBe("Passphrase must contain at least one symbol");
    expect(store()).toMatchObject({
      hasPassphrase: false,
      error: "Passphrase must contain at least one symbol",
      isLoading: false,
    });
  });

  it("lock marks the store locked; a failure is logged and still leaves the data screen", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    useAppStore.setState({ isLocked: false });
    bridge.handlers = {
      lock_app: () => {
        throw "No database for lock_app";
      },
    };
    await store().lock();
    expect(store().isLocked).toBe(true);
    expect(error).toHaveBeenCalledWith("Failed to lock app:", "No database for lock_app");
    useAppStore.setState({ isLocked: false });
    bridge.handlers = { lock_app: () => null };
    await store().lock();
    expect(store().isLocked).toBe(true);
  });

  it("switching the app lock off also unlocks; switching it on leaves the lock state", async () => {
    bridge.handlers = { set_app_lock_enabled: () => null };
    await store().setAppLockEnabled(false);
    expect(store()).toMatchObject({ appLockEnabled: false, isLocked: false });
    useAppStore.setState({ isLocked: true });
    await store().setAppLockEnabled(true);
    expect(store()).toMatchObject({ appLockEnabled: true, isLocked: true });
    expect(bridge.calls.map(([, a]) => a)).toEqual([{ enabled: false }, { enabled: true }]);
  });

  it.each([
    ["getRecoveryCodes", "get_recovery_codes", [], "Failed to get recovery codes:"],
    ["verifyRecoveryCode", "verify_recovery_code", ["ABCD"], "Failed to verify recovery code:"],
    [
      "resetPassphraseWithRecovery",
      "reset_passphrase_with_recovery",
      ["ABCD", "new1!pass"],
      "Failed to reset passphrase with recovery:",
    ],
    ["exportUnencryptedBackup", "export_unencrypted_backup", ["/tmp/b.json"], "Failed to export unencrypted backup:"],
    ["setAppLockEnabled", "set_app_lock_enabled", [false], "Failed to set app lock enabled:"],
    ["setInactivityTimeout", "set_inactivity_timeout", [10], "Failed to set inactivity timeout:"],
  ] as const)(
    "%s logs its failure under its own words and rethrows it, changing nothing",
    async (action, command, args, prefix) => {
      const error = vi.spyOn(console, "error").mockImplementation(() => {});
      bridge.handlers = {
        [command]: () => {
          throw "boom";
        },
      };
      const before = { ...store() };
      const call = (store()[action] as (...a: unknown[]) => Promise<unknown>)(...args);
      await expect(call).rejects.toBe("boom");
      expect(error).toHaveBeenCalledWith(prefix, "boom");
      expect(store()).toMatchObject({
        appLockEnabled: before.appLockEnabled,
        isLocked: before.isLocked,
        inactivityTimeout: 5,
      });
    },
  );
});

describe("trust and entity actions", () => {
  it("createTrust appends at the end and leaves out what was not given", async () => {
    useAppStore.setState({ trusts: [trust("a")] as never });
    bridge.handlers = { create_trust: () => trust("b") };
    await store().createTrust("B", "revocable");
    expect(store().trusts.map((t) => t.id)).toEqual(["a", "b"]);
    expect(bridge.calls[0]).toEqual(["create_trust", { name: "B", trustType: "revocable" }]);
  });

  it("updateTrust sends absent changes as null and replaces the trust; a failure is kept, not thrown", async () => {
    useAppStore.setState({ trusts: [trust("a"), trust("b")] as never });
    bridge.handlers = { update_trust: () => trust("b", "Renamed") };
    await store().updateTrust("b", { name: "Renamed", is_draft: false });
    expect(bridge.calls[0][1]).toEqual({
      id: "b",
      name: "Renamed",
      trustType: null,
      state: null,
      effectiveDate: null,
      isDraft: false,
    });
    expect(store().trusts.map((t) => t.name)).toEqual(["a", "Renamed"]);
    expect(store().currentTrust?.name).toBe("Renamed");

    bridge.handlers = {
      update_trust: () => {
        throw "Query returned no rows";
      },
    };
    await expect(store().updateTrust("a", { name: "X" })).resolves.toBeUndefined();
    expect(store()).toMatchObject({ error: "Query returned no rows", isLoading: false });
    expect(store().trusts.map((t) => t.name)).toEqual(["a", "Renamed"]);
  });

  it("fetchTrusts keeps the list on failure and reports the error text", async () => {
    useAppStore.setState({ trusts: [trust("a")] as never });
    bridge.handlers = {
      get_trusts: () => {
        throw "database is locked";
      },
    };
    await store().fetchTrusts();
    expect(store()).toMatchObject({ error: "database is locked", isLoading: false });
    expect(store().trusts).toHaveLength(1);
  });

  it("fetchTrusts keeps the list it holds when the read gives the same trusts, and takes a changed one", async () => {
    const listed = (name: string) => [
      {
        id: "a",
        name,
        type: "living",
        created_at: "2026-01-01T00:00:00+00:00",
        updated_at: "2026-01-02T00:00:00+00:00",
      },
    ];
    let name = "Smith Family Trust";
    bridge.handlers = { get_trusts: () => listed(name) };
    await store().fetchTrusts();
    const first = store().trusts;
    await store().fetchTrusts();
    expect(store().trusts).toBe(first);
    name = "Smith Trust";
    await store().fetchTrusts();
    expect(store().trusts).not.toBe(first);
    expect(store().trusts[0].name).toBe("Smith Trust");
  });

  it("deleteTrust reloads the list", async () => {
    bridge.handlers = { delete_trust: () => null, get_trusts: () => [trust("b")] };
    await store().deleteTrust("a");
    expect(bridge.calls.map(([c]) => c)).toEqual(["delete_trust", "get_trusts"]);
    expect(store().trusts.map((t) => t.id)).toEqual(["b"]);
  });

  it("entity writes resolve after their reload; a failed write throws after setting error and reloads nothing", async () => {
    const entities = { trust: trust("t"), beneficiaries: [{ id: "e1" }] };
    bridge.handlers = { create_entity: () => "e1", get_entities: () => entities };
    await expect(store().createEntity("beneficiary", "t", "Ann", { percentage: 50 })).resolves.toBe("e1");
    expect(store().currentEntities).toEqual(entities);
    expect(bridge.calls).toEqual([
      ["create_entity", { entityType: "beneficiary", trustId: "t", name: "Ann", data: { percentage: 50 } }],
      ["get_entities", { trustId: "t" }],
    ]);

    bridge.calls.length = 0;
    bridge.handlers = {
      delete_entity: () => {
        throw "Unknown entity type: pet";
      },
    };
    await expect(store().deleteEntity("asset", "e1", "t")).rejects.toBe("Unknown entity type: pet");
    expect(store()).toMatchObject({ error: "Unknown entity type: pet", isLoading: false });
    expect(bridge.calls.map(([c]) => c)).toEqual(["delete_entity"]);
  });
});
