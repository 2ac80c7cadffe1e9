// The page's model tests: their seed, their number of sequences and the one line each prints when
// every sequence held. BRINDLEMAR_EXPLORE_SEED replays a run (with BRINDLEMAR_EXPLORE_PATH, the
// path a failure names, just its shrunk sequence); BRINDLEMAR_EXPLORE_RUNS makes a longer one.
import { cleanup } from "@testing-library/react";
import fc from "fast-check";
import { afterEach, beforeEach, vi } from "vitest";

// The tests run under node; the page's own types know no `process`.
const env = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env ?? {};

const given = (name: string) => {
  const value = env[name];
  return value !== undefined && value !== "" ? value : undefined;
};

function exploreSeed(): number {
  const seed = given("BRINDLEMAR_EXPLORE_SEED");
  return seed !== undefined ? Number(seed) : Math.floor(Math.random() * 0x7fffffff);
}

function exploreRuns(fallback: number): number {
  const runs = given("BRINDLEMAR_EXPLORE_RUNS");
  return runs !== undefined ? Number(runs) : fallback;
}

// "explore <model>: <n> sequences, <s> steps, seed <x>, all invariants hold"
function exploreSummary(model: string, sequences: number, steps: number, seed: number) {
  console.log(`explore ${model}: ${sequences} sequences, ${steps} steps, seed ${seed}, all invariants hold`);
}

// Runs a model's random sequences with the seed and number given (or `fallbackRuns`), and prints
// the summary once all of them held. `steps` reads the steps the sequences took. A failure names
// the seed and path that replay it, in fast-check's own report.
export async function explore<Ts extends [unknown, ...unknown[]]>(
  model: string,
  property: fc.IAsyncPropertyWithHooks<Ts>,
  { fallbackRuns, steps }: { fallbackRuns: number; steps: () => number },
) {
  const seed = exploreSeed();
  const numRuns = exploreRuns(fallbackRuns);
  const path = given("BRINDLEMAR_EXPLORE_PATH");
  await fc.assert(property, path === undefined ? { seed, numRuns } : { seed, numRuns, path, endOnFailure: true });
  exploreSummary(model, numRuns, steps(), seed);
}

// Each sequence of a model test runs on fake timers, with the page's expected error and warning
// lines kept out of the output, and leaves nothing rendered behind it.
export function setUpModelTests() {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });
}
