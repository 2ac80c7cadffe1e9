// @vitest-environment jsdom
// The settings page against a stand-in bridge: the failures and timers the window tests do not walk.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialAppState, useAppStore } from "../../stores/appStore";
import { installFakeBridge, type FakeBridge } from "../../test/fakeBridge";
import SettingsPage from "./SettingsPage";
import { BACKUP_PASSPHRASE_NEEDED, WRONG_BACKUP_PASSPHRASE } from "./settingsText";

let bridge: FakeBridge;
const entry = {
  id: "e1",
  trust_id: "t",
  action: "create",
  entity_type: "trust",
  entity_id: "x",
  details: "Created trust",
  timestamp: "2026-01-01T00:00:00+00:00",
};

beforeEach(() => {
  bridge = installFakeBridge({ get_audit_logs: () => [entry] });
  useAppStore.setState({ ...initialAppState, isInitialized: true, isLocked: false, hasPassphrase: true });
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const renderPage = () =>
  render(
    <MemoryRouter>
      <SettingsPage />
    </MemoryRouter>,
  );
const click = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const commands = () => bridge.calls.map(([c]) => c);

describe("SettingsPage", () => {
  it("without a passphrase shows every card but Security", async () => {
    useAppStore.setState({ hasPassphrase: false });
    renderPage();
    await screen.findByText("Created trust");
    expect(screen.queryByText("Security")).toBeNull();
    expect(screen.getByText("App Preferences")).toBeTruthy();
    expect(screen.getByText("Data Management")).toBeTruthy();
  });

  it("a change of passphrase shows its message for two seconds, then closes the form", async () => {
    bridge.handlers.change_passphrase = () => "Passphrase changed successfully";
    renderPage();
    await screen.findByText("Created trust");
    vi.useFakeTimers();
    click("Change Passphrase");
    fireEvent.change(screen.getByLabelText("Current Passphrase"), { target: { value: "Old-pass-1" } });
    fireEvent.change(screen.getByLabelText("New Passphrase"), { target: { value: "New-pass-2" } });
    fireEvent.change(screen.getByLabelText("Confirm New Passphrase"), { target: { value: "New-pass-2" } });
    await act(async () => {
      click("Update Passphrase");
    });
    expect(bridge.calls.slice(-1)[0]).toEqual([
      "change_passphrase",
      { currentPassphrase: "Old-pass-1", newPassphrase: "New-pass-2" },
    ]);
    expect(screen.getByText("Passphrase changed successfully")).toBeTruthy();
    expect((screen.getByLabelText("New Passphrase") as HTMLInputElement).value).toBe("");
    act(() => vi.advanceTimersByTime(1999));
    expect(screen.getByText("Passphrase changed successfully")).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText("Passphrase changed successfully")).toBeNull();
    expect(screen.getByRole("button", { name: "Change Passphrase" })).toBeTruthy();
  });

  it("a failing app-lock switch stays where it was", async () => {
    bridge.handlers.set_app_lock_enabled = () => {
      throw "database is locked";
    };
    renderPage();
    const lockSwitch = await screen.findByRole("switch", { name: "App Lock" });
    fireEvent.click(lockSwitch);
    await waitFor(() =>
      expect(console.error).toHaveBeenCalledWith("Failed to set app lock enabled:", "database is locked"),
    );
    expect(lockSwitch.getAttribute("aria-checked")).toBe("true");
  });

  it("cancelled dialogs say nothing; failures keep their texts with their prefixes", async () => {
    const answers: (string | null)[] = [null, null, null, "/tmp/b.json", "/tmp/b.json", "/tmp/p.json"];
    bridge.handlers["plugin:dialog|save"] = () => answers.shift();
    bridge.handlers["plugin:dialog|open"] = () => answers.shift();
    bridge.handlers.export_full_backup = () => {
      throw "Permission denied (os error 13)";
    };
    bridge.handlers.import_full_backup = () => {
      throw "Unsupported backup version: 2.0";
    };
    bridge.handlers.export_unencrypted_backup = () => {
      throw "App must be unlocked to export unencrypted backup";
    };
    renderPage();
    await screen.findByText("Created trust");
    click("Export Data (JSON)");
    click("Import Data (JSON)");
    click("Export Unencrypted Backup (sensitive data readable)");
    click("Continue Export");
    await waitFor(() => expect(answers).toHaveLength(3));
    await act(async () => {});
    expect(commands()).not.toContain("export_full_backup");
    expect(commands()).not.toContain("import_full_backup");
    expect(commands()).not.toContain("export_unencrypted_backup");
    expect(screen.queryByTestId("export-notice")).toBeNull();
    expect(screen.queryByTestId("import-notice")).toBeNull();
    expect(screen.queryByTestId("unencrypted-status")).toBeNull();

    click("Export Data (JSON)");
    expect(await screen.findByText("Export failed: Permission denied (os error 13)")).toBeTruthy();
    click("Import Data (JSON)");
    expect(await screen.findByText("Import failed: Unsupported backup version: 2.0")).toBeTruthy();
    click("Export Unencrypted Backup (sensitive data readable)");
    click("Continue Export");
    const status = await screen.findByText("Export failed: App must be unlocked to export unencrypted backup");
    expect(status.className).toContain("red");
  });

  it("an import under another passphrase asks for it, says a wrong one and imports with the right one", async () => {
    bridge.handlers["plugin:dialog|open"] = () => "/tmp/other.json";
    bridge.handlers.import_full_backup = (args) => {
      const given = (args as { backupPassphrase?: string }).backupPassphrase;
      if (given === undefined) throw BACKUP_PASSPHRASE_NEEDED;
      if (given !== "right pass 1!") throw WRONG_BACKUP_PASSPHRASE;
      return JSON.stringify({ errors: [], imported: 2 });
    };
    renderPage();
    await screen.findByText("Created trust");
    click("Import Data (JSON)");
    const field = await screen.findByLabelText("Backup passphrase");
    expect(field.getAttribute("type")).toBe("password");
    expect(screen.getByText("Enter the passphrase this backup was made with")).toBeTruthy();
    expect(screen.queryByTestId("import-notice")).toBeNull();
    expect((screen.getByRole("button", { name: "Import" }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.change(field, { target: { value: "wrong pass 1!" } });
    click("Import");
    expect(await screen.findByText(WRONG_BACKUP_PASSPHRASE)).toBeTruthy();
    fireEvent.change(field, { target: { value: "right pass 1!" } });
    click("Import");
    expect(await screen.findByText("Imported 2 trust(s) successfully.")).toBeTruthy();
    expect(screen.queryByLabelText("Backup passphrase")).toBeNull();
    expect(bridge.calls.filter(([c]) => c === "import_full_backup").map(([, a]) => a)).toEqual([
      { backupPath: "/tmp/other.json" },
      { backupPath: "/tmp/other.json", backupPassphrase: "wrong pass 1!" },
      { backupPath: "/tmp/other.json", backupPassphrase: "right pass 1!" },
    ]);

    // Cancelled, the question goes and nothing more is imported.
    click("Import Data (JSON)");
    await screen.findByLabelText("Backup passphrase");
    click("Cancel");
    expect(screen.queryByLabelText("Backup passphrase")).toBeNull();
    expect(commands().filter((c) => c === "import_full_backup")).toHaveLength(4);
  });

  it("a refresh shows Loading..., and a failing one keeps the table", async () => {
    renderPage();
    await screen.findByText("Created trust");
    let fail!: (reason: string) => void;
    bridge.handlers.get_audit_logs = () => new Promise((_, reject) => (fail = reject));
    click("Refresh");
    expect(await screen.findByText("Loading...")).toBeTruthy();
    await act(async () => fail("database is locked"));
    expect(await screen.findByText("Created trust")).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith("Failed to load audit logs:", "database is locked");
  });
});
