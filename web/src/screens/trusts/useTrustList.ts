// The trust list's data: the store's trusts fetched on opening, the search, type filter and sort
// that pick the shown cards, and the delete waiting for its confirmation.
import { useEffect, useMemo, useState } from "react";
import { useAppStore } from "../../stores/appStore";
import {
  indexTrusts,
  pickShown,
  sortedIndex,
  trustTypeChoices,
  type SortDirection,
  type TrustSortKey,
} from "./trustListView";

export function useTrustList() {
  const { trusts, isLoading, fetchTrusts, deleteTrust } = useAppStore();
  const [pendingDelete, setPendingDelete] = useState<{ id: string; name: string } | null>(null);
  const [search, setSearch] = useState("");
  const [typeFilter, setTypeFilter] = useState("");
  const [sortKey, setSortKey] = useState<TrustSortKey>("updated_at");
  const [direction, setDirection] = useState<SortDirection>("desc");

  useEffect(() => {
    void fetchTrusts();
  }, [fetchTrusts]);

  // Indexed once per list and sorted once per order (both kept with the list); each key typed
  // into the search only filters.
  const sorted = sortedIndex(indexTrusts(trusts), sortKey, direction);
  const shown = useMemo(() => pickShown(sorted, search, typeFilter), [sorted, search, typeFilter]);
  const typeChoices = useMemo(() => trustTypeChoices(trusts), [trusts]);

  // The key pressed again turns the order round; another key sorts up.
  const pressSort = (key: TrustSortKey) => {
    if (key === sortKey) {
      setDirection(direction === "asc" ? "desc" : "asc");
    } else {
      setSortKey(key);
      setDirection("asc");
    }
  };

  const confirmDelete = async () => {
    if (!pendingDelete) return;
    try {
      await deleteTrust(pendingDelete.id);
    } finally {
      setPendingDelete(null);
    }
  };

  return {
    trusts,
    isLoading,
    shown,
    typeChoices,
    search,
    setSearch,
    typeFilter,
    setTypeFilter,
    sortKey,
    direction,
    pressSort,
    pendingDelete,
    askDelete: setPendingDelete,
    cancelDelete: () => setPendingDelete(null),
    confirmDelete,
  };
}
