// @vitest-environment jsdom
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../test/fakeBridge";
import { initialAppState, useAppStore } from "../../stores/appStore";
import { useInactivityLock } from "./useInactivityLock";

const MINUTE = 60_000;
let bridge: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers();
  bridge = installFakeBridge({ lock_app: () => null });
  useAppStore.setState({ ...initialAppState, isLocked: false, appLockEnabled: true, inactivityTimeout: 5 });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const lockCalls = () => bridge.calls.filter(([cmd]) => cmd === "lock_app").length;

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

describe("useInactivityLock", () => {
  it("locks after the timeout without input, and input postpones it by a full timeout", async () => {
    renderHook(() => useInactivityLock());
    await advance(5 * MINUTE - 1000);
    document.dispatchEvent(new MouseEvent("mousemove"));
    await advance(5 * MINUTE - 1000);
    expect(lockCalls()).toBe(0);
    expect(useAppStore.getState().isLocked).toBe(false);
    await advance(1000);
    expect(lockCalls()).toBe(1);
    expect(useAppStore.getState().isLocked).toBe(true);
  });

  it("leaves no trust on an unattended screen when the lock answers an error", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.handlers.lock_app = () => {
      throw "No database for lock_app";
    };
    renderHook(() => useInactivityLock());
    await advance(5 * MINUTE);
    expect(lockCalls()).toBe(1);
    expect(useAppStore.getState().isLocked).toBe(true);
    expect(error).toHaveBeenCalledWith("Failed to lock app:", "No database for lock_app");
    error.mockRestore();
  });

  it.each(["mousedown", "keydown", "scroll", "touchstart"])("%s restarts the count", async (name) => {
    renderHook(() => useInactivityLock());
    await advance(4 * MINUTE);
    document.dispatchEvent(new Event(name));
    await advance(4 * MINUTE);
    expect(lockCalls()).toBe(0);
    await advance(MINUTE);
    expect(lockCalls()).toBe(1);
  });

  it.each([
    ["timeout disabled", { inactivityTimeout: 0 }],
    ["app lock off", { appLockEnabled: false }],
    ["already locked", { isLocked: true }],
  ])("never locks with %s, whatever the input", async (_, state) => {
    useAppStore.setState(state);
    renderHook(() => useInactivityLock());
    document.dispatchEvent(new MouseEvent("mousemove"));
    await advance(60 * MINUTE);
    expect(lockCalls()).toBe(0);
  });

  it("a new timeout restarts the count with the new value", async () => {
    renderHook(() => useInactivityLock());
    await advance(4 * MINUTE);
    act(() => useAppStore.setState({ inactivityTimeout: 1 }));
    await advance(MINUTE - 1000);
    expect(lockCalls()).toBe(0);
    await advance(1000);
    expect(lockCalls()).toBe(1);
  });

  it("stops when locked and starts again after the next unlock", async () => {
    renderHook(() => useInactivityLock());
    await advance(5 * MINUTE);
    expect(lockCalls()).toBe(1);
    await advance(20 * MINUTE);
    document.dispatchEvent(new MouseEvent("mousemove"));
    await advance(20 * MINUTE);
    expect(lockCalls()).toBe(1);
    act(() => useAppStore.setState({ isLocked: false }));
    await advance(5 * MINUTE);
    expect(lockCalls()).toBe(2);
  });

  it("removes its listeners when the page goes away", async () => {
    const { unmount } = renderHook(() => useInactivityLock());
    unmount();
    document.dispatchEvent(new MouseEvent("mousemove"));
    await advance(10 * MINUTE);
    expect(lockCalls()).toBe(0);
  });
});
