// The page's model tests: their seed and the one line each prints when every sequence held.
// BRINDLEMAR_EXPLORE_SEED replays a run; BRINDLEMAR_EXPLORE_RUNS makes a longer one.

// The tests run under node; the page's own types know no `process`.
const env = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env ?? {};

export function exploreSeed(): number {
  const given = env.BRINDLEMAR_EXPLORE_SEED;
  return given !== undefined && given !== "" ? Number(given) : Math.floor(Math.random() * 0x7fffffff);
}

export function exploreRuns(fallback: number): number {
  const given = env.BRINDLEMAR_EXPLORE_RUNS;
  return given !== undefined && given !== "" ? Number(given) : fallback;
}

// "explore <model>: <n> sequences, <s> steps, seed <x>, all invariants hold"
export function exploreSummary(model: string, sequences: number, steps: number, seed: number) {
  console.log(`explore ${model}: ${sequences} sequences, ${steps} steps, seed ${seed}, all invariants hold`);
}
