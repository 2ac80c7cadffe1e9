// @vitest-environment jsdom
// The amendment screens against a stand-in bridge: what they send and the
// failures the window tests do not walk.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../test/fakeBridge";
import AmendmentEditor from "./AmendmentEditor";
import NewAmendmentForm from "./NewAmendmentForm";
import { signatureFacts } from "./amendmentDetail";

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
        <Route path="/trust/:trustId/amendments/new" element={<NewAmendmentForm />} />
        <Route path="/trust/:trustId/amendments/:amendmentId" element={<AmendmentEditor />} />
      </Routes>
    </MemoryRouter>,
  );
}
const click = (name: string) => fireEvent.click(screen.getByRole("button", { name }));

describe("NewAmendmentForm", () => {
  it("sends the name as typed and empty fields as null; a failure opens the error dialog and keeps the form", async () => {
    bridge.handlers.create_amendment = () => {
      throw "FOREIGN KEY constraint failed";
    };
    renderAt("/trust/t1/amendments/new");
    const name = screen.getByPlaceholderText("e.g., First Amendment 2026");
    fireEvent.change(name, { target: { value: "   " } });
    expect(screen.getByRole("button", { name: "Create Amendment" }).hasAttribute("disabled")).toBe(true);
    fireEvent.change(name, { target: { value: "  First" } });
    click("Create Amendment");
    expect(await screen.findByText("Failed to create amendment")).toBeTruthy();
    expect(screen.getByText("Error")).toBeTruthy();
    expect(bridge.calls).toEqual([
      ["create_amendment", { trustId: "t1", name: "  First", description: null, effectiveDate: null }],
    ]);
    expect((name as HTMLInputElement).value).toBe("  First");
  });
});

describe("AmendmentEditor", () => {
  it("an amendment that does not exist shows an empty heading, the first status and Not set", async () => {
    bridge.handlers.get_amendment_detail = () => {
      throw "Query returned no rows";
    };
    renderAt("/trust/t1/amendments/missing");
    expect(await screen.findByText("Not set")).toBeTruthy();
    expect((screen.getByLabelText("Status") as HTMLSelectElement).value).toBe("draft");
    expect(screen.getByText("Amendment Clauses (0)")).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith("Failed to load amendment:", "Query returned no rows");
  });

  it("a failing status change keeps the status shown", async () => {
    const amendment = {
      id: "a1",
      trust_id: "t1",
      name: "First",
      description: null,
      effective_date: "2026-05-01",
      status: "signed",
      created_at: "",
      updated_at: null,
    };
    bridge.handlers.get_amendment_detail = () => JSON.stringify({ amendment, clauses: [], signatures: [] });
    bridge.handlers.update_amendment_status = () => {
      throw "database is locked";
    };
    renderAt("/trust/t1/amendments/a1");
    expect(await screen.findByText("2026-05-01")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Status"), { target: { value: "effective" } });
    await waitFor(() => expect(console.error).toHaveBeenCalledWith("Failed to update status:", "database is locked"));
    expect((screen.getByLabelText("Status") as HTMLSelectElement).value).toBe("signed");
  });

  it.each([
    [{ signer_type: "notary", signed_date: "2026-05-01", notes: null }, "notary - 2026-05-01"],
    [{ signer_type: "notary", signed_date: "2026-05-01", notes: "" }, "notary - 2026-05-01"],
    [{ signer_type: "witness", signed_date: "", notes: "by post" }, "witness -  - by post"],
  ])("a signature's facts: %j", (signature, facts) => expect(signatureFacts(signature)).toBe(facts));
});
