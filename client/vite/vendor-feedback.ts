import { createRequire } from 'node:module';
import fs from 'node:fs';
import type { Plugin } from 'vite';

// The page-to-image renderer for the feedback picture is some 200 kB that
// most sessions never use. It ships as its own file under "/vendor/" and the
// page loads it with a script tag when a picture is taken, instead of
// growing the first script or a chunk that the bundler may pull forward.

/** Where the page finds the renderer (the feedback module asks for the same address). */
export const PAGE_RENDERER_PATH = '/vendor/html2canvas.min.js';

const require = createRequire(import.meta.url);

function rendererSource(): string {
  return fs.readFileSync(require.resolve('html2canvas/dist/html2canvas.min.js'), 'utf8');
}

/** Copies the renderer into the build and serves it in development, under `PAGE_RENDERER_PATH`. */
export function feedbackRenderer(): Plugin {
  return {
    name: 'tavrin-vendor-feedback',
    configureServer(server) {
      server.middlewares.use(PAGE_RENDERER_PATH, (_req, res) => {
        res.setHeader('Content-Type', 'text/javascript; charset=utf-8');
        res.end(rendererSource());
      });
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: PAGE_RENDERER_PATH.slice(1), source: rendererSource() });
    },
  };
}
