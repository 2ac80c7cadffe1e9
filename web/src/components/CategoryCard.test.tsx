// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CategoryCard } from "./CategoryCard";

afterEach(cleanup);

describe("CategoryCard", () => {
  it("shows icon, title and count, marks the active card and calls onClick", () => {
    const onClick = vi.fn();
    const { rerender } = render(
      <CategoryCard title="Beneficiaries" count={3} icon="👥" isActive={false} onClick={onClick} />,
    );
    const card = screen.getByRole("button");
    expect(card.textContent).toBe("👥Beneficiaries3 items");
    expect(card.getAttribute("aria-pressed")).toBe("false");
    fireEvent.click(card);
    expect(onClick).toHaveBeenCalledTimes(1);
    rerender(<CategoryCard title="Beneficiaries" count={0} icon="👥" isActive onClick={onClick} />);
    expect(screen.getByRole("button").getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByText("0 items")).toBeTruthy();
  });
});
