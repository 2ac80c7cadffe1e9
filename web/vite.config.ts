import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The scripts and one style sheet under /assets/ with absolute addresses, so that a deep page
// address such as /trusts/abc loads them too: the start-up script, and the routed screens in a
// second one loaded when the application opens. The development server's port is the one a debug
// build of the window loads from.
export default defineConfig({
  plugins: [react()],
  base: "/",
  clearScreen: false,
  server: { port: 1420, strictPort: true, host: "localhost" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
});
