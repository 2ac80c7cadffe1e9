// @vitest-environment jsdom
// The grantor-history screen against a stand-in bridge: the failures the window tests do not walk.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../test/fakeBridge";
import GrantorVersionHistory from "./GrantorVersionHistory";

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(cleanup);

function renderAt(path: string) {
  render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/trust/:trustId/versions/:grantorId" element={<GrantorVersionHistory />} />
      </Routes>
    </MemoryRouter>,
  );
}
const click = (name: string) => fireEvent.click(screen.getByRole("button", { name }));

describe("GrantorVersionHistory", () => {
  const version = {
    id: "v1",
    grantor_id: "g1",
    version: 1,
    name: null,
    email: null,
    phone: null,
    address: null,
    city: null,
    state: null,
    zip: null,
    conditions: null,
    created_at: "2026-01-01T00:00:00+00:00",
  };

  it("a failing restore shows its text above the cards it keeps", async () => {
    bridge.handlers.get_grantor_versions = () => [version];
    bridge.handlers.restore_grantor_version = () => {
      throw "Query returned no rows";
    };
    renderAt("/trust/t1/versions/g1");
    expect(await screen.findByText("Version 1")).toBeTruthy();
    click("Restore");
    fireEvent.click(screen.getAllByRole("button", { name: "Restore" }).slice(-1)[0]);
    expect(await screen.findByText("Query returned no rows")).toBeTruthy();
    expect(screen.getByText("Version 1")).toBeTruthy();
    expect(bridge.calls.filter(([c]) => c === "restore_grantor_version")).toHaveLength(1);
    // A version without details shows its number, its time and Restore only.
    expect(screen.queryByTitle("Toggle reveal")).toBeNull();
  });

  it("a failing load shows the error and no versions", async () => {
    bridge.handlers.get_grantor_versions = () => {
      throw "database is locked";
    };
    renderAt("/trust/t1/versions/g1");
    expect(await screen.findByText("database is locked")).toBeTruthy();
    expect(screen.getByText("No versions yet.")).toBeTruthy();
  });
});
