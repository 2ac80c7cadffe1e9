// The trust list's shown cards: search, type filter and a stable sort on a copy of the store's
// list (newest first), so equal keys keep the store's order. The keys each pass reads (the
// lowercased name, the time as a number) are worked out once per list, not once per keystroke
// or comparison.
export type TrustSortKey = "name" | "type" | "updated_at";
export type SortDirection = "asc" | "desc";

export type ListedTrust = { name?: string | null; type?: string | null; updated_at: string };

export type IndexedTrust<T> = { trust: T; name: string; nameKey: string; type: string; time: number };

// The same order as `localeCompare` without arguments, from one collator instead of one a call.
const collator = new Intl.Collator();

// Worked out once per list while the list lives, so a screen opened again on the same list
// starts from them (the store keeps a list read again unchanged).
const indexes = new WeakMap<readonly ListedTrust[], IndexedTrust<ListedTrust>[]>();
const orders = new WeakMap<readonly IndexedTrust<ListedTrust>[], Map<string, IndexedTrust<ListedTrust>[]>>();

export function indexTrusts<T extends ListedTrust>(trusts: readonly T[]): IndexedTrust<T>[] {
  const kept = indexes.get(trusts) as IndexedTrust<T>[] | undefined;
  if (kept) return kept;
  const index = trusts.map((trust) => {
    const name = trust.name ?? "";
    return { trust, name, nameKey: name.toLowerCase(), type: trust.type ?? "", time: Date.parse(trust.updated_at) };
  });
  indexes.set(trusts, index);
  return index;
}

// The whole index in the order of one sort key and direction, as a copy. Kept while the key and
// direction stay, so a search or a type filter only picks from it: filtering a stably sorted list
// gives what sorting the filtered trusts would, ties in the store's order included.
export function sortedIndex<T extends ListedTrust>(
  index: readonly IndexedTrust<T>[],
  sortKey: TrustSortKey,
  direction: SortDirection,
): IndexedTrust<T>[] {
  let kept = orders.get(index);
  if (!kept) orders.set(index, (kept = new Map()));
  const order = `${sortKey} ${direction}`;
  let sorted = kept.get(order);
  if (!sorted) kept.set(order, (sorted = sortIndex(index, sortKey, direction)));
  return sorted as IndexedTrust<T>[];
}

function sortIndex<T extends ListedTrust>(
  index: readonly IndexedTrust<T>[],
  sortKey: TrustSortKey,
  direction: SortDirection,
): IndexedTrust<T>[] {
  const sign = direction === "asc" ? 1 : -1;
  const compare = (a: IndexedTrust<T>, b: IndexedTrust<T>): number => {
    switch (sortKey) {
      case "name":
        return collator.compare(a.name, b.name);
      case "type":
        return collator.compare(a.type, b.type);
      case "updated_at":
        return a.time - b.time;
    }
  };
  return [...index].sort((a, b) => sign * compare(a, b));
}

// The trusts of a sorted index whose name holds `search` (in any case) and whose type is `type`
// ("" for either: all of them).
export function pickShown<T extends ListedTrust>(
  sorted: readonly IndexedTrust<T>[],
  search: string,
  type: string,
): T[] {
  const needle = search.toLowerCase();
  const shown: T[] = [];
  for (const t of sorted)
    if ((search === "" || t.nameKey.includes(needle)) && (type === "" || t.type === type)) shown.push(t.trust);
  return shown;
}

// The distinct non-empty types among all trusts, in code-unit order.
export function trustTypeChoices(trusts: readonly ListedTrust[]): string[] {
  const types = new Set<string>();
  for (const t of trusts) if (t.type) types.add(t.type);
  return [...types].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}
