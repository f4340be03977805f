import { defineConfig } from "vitest/config";

export default defineConfig({
  publicDir: false,
  build: {
    outDir: "dist",
    assetsDir: "assets",
    // The stylesheet is written rule by rule in its final order; a minifier
    // may merge or reorder rules.
    cssMinify: false,
    // One script: no preload helper is needed.
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
  },
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.{ts,tsx}"],
    setupFiles: ["tests/setup.ts"],
  },
});
