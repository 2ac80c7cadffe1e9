import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";

// The screens' script is imported by the start-up script once it has sent its first request; the
// page names it in its head too, so that its loading starts beside the start-up script's.
function preloadScreens(): Plugin {
  return {
    name: "preload-screens",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, context) {
        const screens = Object.values(context.bundle ?? {}).find(
          (file) => file.type === "chunk" && file.moduleIds.some((id) => id.endsWith("/src/app.tsx")),
        );
        if (!screens) throw new Error("the screens' script is missing from the build");
        return [
          {
            tag: "link",
            attrs: { rel: "modulepreload", crossorigin: true, href: `/${screens.fileName}` },
            injectTo: "head",
          },
        ];
      },
    },
  };
}

// The scripts and one style sheet under /assets/ with absolute addresses, so that a deep page
// address such as /trusts/abc loads them too: the start-up script, the screens' script it loads
// at once, and the routed screens in a third one loaded when the application opens. The
// development server's port is the one a debug build of the window loads from.
export default defineConfig({
  plugins: [react(), preloadScreens()],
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
