// The trust list's shown cards: search, type filter and a stable sort on a copy of the store's
// list (newest first), so equal keys keep the store's order.
export type TrustSortKey = "name" | "type" | "updated_at";
export type SortDirection = "asc" | "desc";

export type ListedTrust = { name?: string | null; type?: string | null; updated_at: string };

export function shownTrusts<T extends ListedTrust>(
  trusts: readonly T[],
  search: string,
  type: string,
  sortKey: TrustSortKey,
  direction: SortDirection,
): T[] {
  const needle = search.toLowerCase();
  let shown = [...trusts];
  if (search !== "") shown = shown.filter((t) => (t.name ?? "").toLowerCase().includes(needle));
  if (type !== "") shown = shown.filter((t) => t.type === type);
  const sign = direction === "asc" ? 1 : -1;
  const compare = (a: T, b: T): number => {
    switch (sortKey) {
      case "name":
        return (a.name ?? "").localeCompare(b.name ?? "");
      case "type":
        return (a.type ?? "").localeCompare(b.type ?? "");
      case "updated_at":
        return Date.parse(a.updated_at) - Date.parse(b.updated_at);
    }
  };
  return shown.sort((a, b) => sign * compare(a, b));
}

// The distinct non-empty types among all trusts, in code-unit order.
export function trustTypeChoices(trusts: readonly ListedTrust[]): string[] {
  const types = new Set<string>();
  for (const t of trusts) if (t.type) types.add(t.type);
  return [...types].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}
