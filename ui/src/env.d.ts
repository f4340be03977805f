// Put in by the build from the repository's VERSION file (vite.config.ts).
declare const __APP_VERSION__: string;
