// @vitest-environment jsdom
// The gate's views against a stand-in bridge: the paths the window tests do not walk.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import StartupGate from "../../StartupGate";
import { initialAppState, useAppStore } from "../../stores/appStore";
import { installFakeBridge, type FakeBridge } from "../../test/fakeBridge";
import LockScreen from "./LockScreen";
import RecoveryCodesDialog from "./RecoveryCodesDialog";
import RecoveryScreen from "./RecoveryScreen";
import SetupScreen from "./SetupScreen";

let bridge: FakeBridge;
const codes = ["AAAA-BBBB-CCCC", "DDDD-EEEE-FFFF"];

beforeEach(() => {
  bridge = installFakeBridge();
  useAppStore.setState({ ...initialAppState, isInitialized: true });
  vi.spyOn(console, "error").mockImplementation(() => {});
  Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: vi.fn(async () => {}) } });
});

afterEach(cleanup);

const type = (placeholder: string, value: string) =>
  fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });
const click = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const commands = () => bridge.calls.map(([c]) => c);

describe("SetupScreen", () => {
  it("codes that cannot be read after the passphrase was stored leave the set-up open with the error", async () => {
    bridge.handlers = {
      set_passphrase: () => "Passphrase set successfully",
      get_recovery_codes: () => {
        throw "poisoned lock: another task failed inside";
      },
    };
    const onComplete = vi.fn();
    render(<SetupScreen onComplete={onComplete} />);
    type("Create a passphrase", "abcdef1!");
    type("Confirm your passphrase", "abcdef1!");
    click("Set Passphrase");
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", "poisoned lock: another task failed inside");
    expect(useAppStore.getState()).toMatchObject({ hasPassphrase: true, isLocked: true });
    expect(screen.queryByText("Recovery Codes")).toBeNull();
    expect(onComplete).not.toHaveBeenCalled();
  });

  it("the back end's own rule message is shown as it comes", async () => {
    bridge.handlers = {
      set_passphrase: () => {
        throw "Passphrase must contain at least one special character";
      },
    };
    render(<SetupScreen onComplete={() => {}} />);
    type("Create a passphrase", "abcdéfg1");
    type("Confirm your passphrase", "abcdéfg1");
    click("Set Passphrase");
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Passphrase must contain at least one special character",
    );
    expect(useAppStore.getState().hasPassphrase).toBe(false);
  });
});

describe("RecoveryCodesDialog", () => {
  it.each([
    ["Escape", () => fireEvent.keyDown(document, { key: "Escape" })],
    ["a click beside the card", () => fireEvent.click(screen.getByTestId("recovery-codes-overlay"))],
    ["Close", () => click("Close")],
  ])("%s closes it", (_, close) => {
    const onClose = vi.fn();
    render(<RecoveryCodesDialog isOpen codes={codes} onClose={onClose} />);
    close();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("copies one code or all of them, and the two copy-all buttons leave it open", () => {
    vi.useFakeTimers();
    try {
      const onClose = vi.fn();
      render(<RecoveryCodesDialog isOpen codes={codes} onClose={onClose} />);
      fireEvent.click(screen.getByRole("dialog"));
      fireEvent.click(screen.getAllByTitle("Copy code")[1]);
      click("Copy & I'll Store Them Safely");
      expect(screen.getByRole("button", { name: "Copied!" })).toBeTruthy();
      act(() => void vi.advanceTimersByTime(3000));
      expect(screen.getByRole("button", { name: "Copy All Codes" })).toBeTruthy();
      expect(vi.mocked(navigator.clipboard.writeText).mock.calls).toEqual([[codes[1]], [codes.join("\n")]]);
      expect(onClose).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });

  it("draws nothing while closed", () => {
    const { container } = render(<RecoveryCodesDialog isOpen={false} codes={codes} onClose={() => {}} />);
    expect(container.innerHTML).toBe("");
  });
});

describe("RecoveryScreen", () => {
  it("during a lockout the reset succeeds and shows its success although the unlock is refused", async () => {
    bridge.handlers = {
      verify_recovery_code: () => true,
      reset_passphrase_with_recovery: () => "Passphrase reset successfully",
      unlock_app: () => ({ success: false, failed_attempts: 3, lockout_seconds: 200 }),
    };
    const onComplete = vi.fn();
    render(<RecoveryScreen onComplete={onComplete} onCancel={() => {}} />);
    type("XXXX-XXXX-XXXX", "aaaa bbbb-cccc");
    expect(screen.getByPlaceholderText<HTMLInputElement>("XXXX-XXXX-XXXX").value).toBe("AAAA-BBBB-CCCC");
    click("Verify Code");
    await screen.findByText("Create New Passphrase");
    type("Create a new passphrase", "newpass1!");
    type("Confirm new passphrase", "newpass1!");
    click("Reset Passphrase");
    await screen.findByText("Recovery Successful");
    expect(bridge.calls).toEqual([
      ["verify_recovery_code", { code: "AAAABBBBCCCC" }],
      ["reset_passphrase_with_recovery", { recoveryCode: "AAAABBBBCCCC", newPassphrase: "newpass1!" }],
      ["unlock_app", { passphrase: "newpass1!" }],
    ]);
    expect(useAppStore.getState().isLocked).toBe(true);
    click("Continue");
    expect(onComplete).toHaveBeenCalled();
  });

  it("a failed reset shows its text and stays on the passphrase step; a refused code stays on the code step", async () => {
    bridge.handlers = {
      verify_recovery_code: ({ code }) => code === "AAAABBBBCCCC",
      reset_passphrase_with_recovery: () => {
        throw "Invalid or already used recovery code";
      },
    };
    render(<RecoveryScreen onComplete={() => {}} onCancel={() => {}} />);
    type("XXXX-XXXX-XXXX", "zzzzzzzzzzzz");
    click("Verify Code");
    expect((await screen.findByRole("alert")).textContent).toBe("Invalid or already used recovery code");
    type("XXXX-XXXX-XXXX", "AAAABBBBCCCC");
    click("Verify Code");
    await screen.findByText("Create New Passphrase");
    type("Create a new passphrase", "short");
    type("Confirm new passphrase", "short");
    click("Reset Passphrase");
    expect((await screen.findByRole("alert")).textContent).toBe("Passphrase must be at least 8 characters");
    expect(commands()).not.toContain("reset_passphrase_with_recovery");
    type("Create a new passphrase", "newpass1!");
    type("Confirm new passphrase", "newpass1!");
    click("Reset Passphrase");
    await waitFor(() => expect(commands()).toContain("reset_passphrase_with_recovery"));
    expect((await screen.findByRole("alert")).textContent).toBe("Invalid or already used recovery code");
    expect(screen.getByText("Create New Passphrase")).toBeTruthy();
    expect(commands()).not.toContain("unlock_app");
  });
});

describe("StartupGate", () => {
  const lockState = (state: { has_passphrase: boolean; is_locked: boolean }, appLock: boolean) => ({
    get_lock_state: () => ({ ...state, lockout_until: null }),
    get_app_lock_enabled: () => appLock,
    get_inactivity_timeout: () => 5,
    lock_app: () => null,
    set_app_lock_enabled: () => null,
  });
  const view = () => document.querySelector<HTMLElement>("#gate > [data-view]")?.dataset.view;
  const renderGate = () => {
    useAppStore.setState({ ...initialAppState });
    const root = document.createElement("div");
    root.id = "gate";
    document.body.append(root);
    return render(<StartupGate />, { container: root });
  };

  it("without a passphrase shows the set-up whatever the lock state says", async () => {
    bridge.handlers = lockState({ has_passphrase: false, is_locked: false }, true);
    renderGate();
    await waitFor(() => expect(view()).toBe("setup"));
  });

  it("with the app lock off opens the application; Lock then only marks the state; switching the lock on shows the lock screen", async () => {
    bridge.handlers = lockState({ has_passphrase: true, is_locked: false }, false);
    renderGate();
    await waitFor(() => expect(view()).toBe("app"));
    await screen.findByRole("button", { name: "Lock" }); // the routed screens load on opening
    click("Lock");
    await waitFor(() => expect(useAppStore.getState().isLocked).toBe(true));
    expect(view()).toBe("app");
    await act(() => useAppStore.getState().setAppLockEnabled(true));
    expect(view()).toBe("lock");
  });

  it("a failing start-up command ends in the set-up with the initial values", async () => {
    bridge.handlers = {};
    renderGate();
    await waitFor(() => expect(view()).toBe("setup"));
    expect(console.error).toHaveBeenCalledWith("Failed to init security:", "Command get_lock_state not found");
  });
});

describe("LockScreen", () => {
  const field = () => screen.getByPlaceholderText("Enter your passphrase") as HTMLInputElement;
  // The web view takes the focus from a control that becomes disabled; this document does not
  // (nor can it blur one), so the focus is moved elsewhere the same way.
  const blurWhenDisabled = () => {
    const input = field();
    const elsewhere = document.body.appendChild(document.createElement("button"));
    const watch = new MutationObserver(() => {
      if (input.disabled && document.activeElement === input) elsewhere.focus();
    });
    watch.observe(input, { attributes: true, attributeFilter: ["disabled"] });
    return {
      disconnect: () => {
        watch.disconnect();
        elsewhere.remove();
      },
    };
  };
  const attempt = async (passphrase: string) => {
    type("Enter your passphrase", passphrase);
    fireEvent.click(screen.getByRole("button", { name: "Unlock" }));
    await waitFor(() => expect(field().disabled).toBe(false));
  };

  it("gives the field the focus back after a wrong passphrase, emptied for the next", async () => {
    bridge.handlers = { unlock_app: () => ({ success: false, failed_attempts: 1, lockout_seconds: null }) };
    render(<LockScreen onUnlock={() => {}} />);
    const watch = blurWhenDisabled();
    await attempt("wrong one 1!");
    await waitFor(() => expect(document.activeElement).toBe(field()));
    expect(field().value).toBe("");
    expect(screen.getByRole("alert").textContent).toBe("Incorrect passphrase. 2 attempts remaining.");
    watch.disconnect();
  });

  it("gives the field the focus back when a lockout ends", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      bridge.handlers = { unlock_app: () => ({ success: false, failed_attempts: 3, lockout_seconds: 2 }) };
      render(<LockScreen onUnlock={() => {}} />);
      const watch = blurWhenDisabled();
      type("Enter your passphrase", "wrong three 3!");
      fireEvent.click(screen.getByRole("button", { name: "Unlock" }));
      await waitFor(() => expect(screen.getByTestId("lockout-box")).toBeTruthy());
      expect(field().disabled).toBe(true);
      expect(document.activeElement).not.toBe(field());
      await act(async () => {
        await vi.advanceTimersByTimeAsync(3000);
      });
      await waitFor(() => expect(field().disabled).toBe(false));
      expect(document.activeElement).toBe(field());
      watch.disconnect();
    } finally {
      vi.useRealTimers();
    }
  });
});
