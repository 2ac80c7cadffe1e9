// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { VirtualGrid } from "./VirtualGrid";

afterEach(cleanup);

const items = Array.from({ length: 200 }, (_, i) => `item-${i}`);
const frame = () => act(() => new Promise<void>((r) => requestAnimationFrame(() => r())));
const drawn = (container: HTMLElement) => container.querySelectorAll("[data-index]").length;

describe("VirtualGrid", () => {
  it("draws the rows in view first and the rows beyond them once that frame is painted", async () => {
    const { container } = render(
      <VirtualGrid
        items={items}
        itemKey={(item) => item}
        renderItem={(item, props) => <div {...props}>{item}</div>}
        steps={[]}
        rowClassName=""
        rowGap={0}
        estimateRowHeight={100}
        label="Items"
      />,
    );
    const inView = drawn(container);
    expect(inView).toBeGreaterThan(0);
    expect(inView).toBeLessThan(items.length);
    await frame();
    await frame();
    await frame();
    expect(drawn(container)).toBe(inView + 3);
    const cards = container.querySelectorAll("[role='listitem']");
    expect(cards[0].getAttribute("aria-setsize")).toBe(String(items.length));
  });
});
