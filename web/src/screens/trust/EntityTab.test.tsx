// @vitest-environment jsdom
// The entity tab's form against a stand-in bridge: answers that arrive after the form moved on.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, expect, it } from "vitest";
import { installFakeBridge } from "../../test/fakeBridge";
import { assetKind } from "./assetKind";
import EntityTab from "./EntityTab";
import type { EntityKind, EntityLists, KindContext } from "./entityKind";

afterEach(cleanup);

it("an asset's links that arrive after its form was left are not put into the next form", async () => {
  let answer: (ids: string[]) => void = () => {};
  installFakeBridge({ get_asset_beneficiaries: () => new Promise((resolve) => (answer = resolve)) });
  const lists = {
    beneficiaries: [{ id: "b1", name: "Ann" }],
    trustees: [],
    grantors: [],
    representatives: [],
    trust_protectors: [],
    assets: [{ id: "a1", name: "House", asset_type: "real_estate" }],
    documents: [],
    meeting_minutes: [],
  } as unknown as EntityLists;
  const ctx: KindContext = {
    trustId: "t1",
    lists,
    editTargetId: null,
    allocationNames: new Map(),
    setPageError: () => {},
  };
  render(
    <MemoryRouter>
      <EntityTab
        kind={assetKind as EntityKind<unknown>}
        ctx={ctx}
        pageError={null}
        revealed={new Set()}
        toggleReveal={() => {}}
        askConfirm={() => {}}
        clearConfirm={() => {}}
      />
    </MemoryRouter>,
  );
  fireEvent.click(screen.getByRole("button", { name: "Edit" }));
  fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
  fireEvent.click(screen.getByRole("button", { name: /\+ Add/ }));
  await act(async () => answer(["b1"]));
  expect((screen.getByRole("checkbox", { name: "Ann" }) as HTMLInputElement).checked).toBe(false);
});
