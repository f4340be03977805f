import { defineConfig } from "vitest/config";
import { appVersion } from "./scripts/version.mjs";

export default defineConfig({
  publicDir: false,
  define: { __APP_VERSION__: JSON.stringify(appVersion()) },
  server: { host: "127.0.0.1", port: 1780, strictPort: true },
  build: {
    outDir: "dist",
    assetsDir: "assets",
    // The stylesheet is written rule by rule in its final order; a minifier
    // may merge or reorder rules.
    cssMinify: false,
    // One script: nothing to preload.
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
  },
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.{ts,tsx}"],
    setupFiles: ["tests/setup.ts"],
  },
});
