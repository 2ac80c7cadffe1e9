// A list read again that holds what the page already has: the kept list is used, so that what
// was worked out from it (the trust list's sort orders, its drawn cards) stays valid.

const hasOwn = (record: object, key: string) => Object.prototype.hasOwnProperty.call(record, key);

// True when both records have the same members with the same values. Only flat records compare
// equal: a member holding an object or array counts as a difference. The members are counted on
// the way rather than listed, which a list of thousands would pay for in allocations.
function sameRecord(a: object, b: object): boolean {
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  let members = 0;
  for (const key in left) {
    if (!hasOwn(left, key)) continue;
    members++;
    const value = left[key];
    if (value !== null && typeof value === "object") return false;
    if (!hasOwn(right, key) || !Object.is(value, right[key])) return false;
  }
  for (const key in right) if (hasOwn(right, key)) members--;
  return members === 0;
}

// `kept` when `fresh` holds the same records in the same order, else `fresh`.
export function keepIfSame<T extends object>(kept: T[], fresh: T[]): T[] {
  if (kept === fresh) return kept;
  if (kept.length !== fresh.length) return fresh;
  for (let i = 0; i < kept.length; i++) if (!sameRecord(kept[i], fresh[i])) return fresh;
  return kept;
}
