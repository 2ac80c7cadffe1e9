// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";

const KEY = "brindlemar-settings";

async function freshStore() {
  vi.resetModules();
  return (await import("./settingsStore")).useSettingsStore;
}

beforeEach(() => localStorage.clear());

describe("useSettingsStore", () => {
  it("starts from the defaults and writes the entry after every change", async () => {
    const store = await freshStore();
    expect(store.getState()).toMatchObject({ darkMode: false, autoSave: true });
    store.getState().toggleAutoSave();
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({ state: { darkMode: false, autoSave: false }, version: 0 });
    store.getState().toggleDarkMode();
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({ state: { darkMode: true, autoSave: false }, version: 0 });
  });

  it.each([
    [
      "a stored entry",
      JSON.stringify({ state: { darkMode: true, autoSave: false }, version: 0 }),
      { darkMode: true, autoSave: false },
    ],
    [
      "an entry with one member",
      JSON.stringify({ state: { autoSave: false }, version: 0 }),
      { darkMode: false, autoSave: false },
    ],
    [
      "another version",
      JSON.stringify({ state: { darkMode: true, autoSave: false }, version: 1 }),
      { darkMode: false, autoSave: true },
    ],
    ["text that is not JSON", "{not json", { darkMode: false, autoSave: true }],
  ])("laid over the defaults: %s", async (_, stored, expected) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem(KEY, stored);
    const store = await freshStore();
    expect(store.getState()).toMatchObject(expected);
  });
});
