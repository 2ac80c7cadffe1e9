import { defineConfig } from "vitest/config";

// Unit tests of the page's pure functions and hooks. Files that need a document ask for one with
// a `@vitest-environment jsdom` comment; the rest run in plain node.
export default defineConfig({
  test: {
    include: ["src/**/*.test.{ts,tsx}"],
    environment: "node",
    restoreMocks: true,
    setupFiles: ["src/test/setup.ts"],
  },
});
