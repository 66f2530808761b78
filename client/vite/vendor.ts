import path from 'node:path';
import { build } from 'esbuild';
import type { Plugin } from 'vite';

// The dictation library is shared with other products of the maker and must
// run on pages that have none of this client: it is bundled on its own, from
// its own sources, into one classic script at a fixed address, never into the
// client's chunks. The client loads it from the same address on demand.

/** Where pages find the library. */
export const DICTATE_PATH = '/vendor/orv-dictate.js';

const ENTRY = path.resolve(import.meta.dirname, '../vendor/orv-dictate/index.ts');

/** The library as one self-contained script (no imports, no exports), for `target` browsers. */
export async function bundleDictate(target: string, minify = true): Promise<string> {
  const out = await build({
    entryPoints: [ENTRY],
    bundle: true,
    write: false,
    format: 'iife',
    target,
    minify,
    legalComments: 'none',
    logLevel: 'silent',
  });
  return out.outputFiles[0]!.text;
}

/** Builds the library into the client's output and serves it in development, under `DICTATE_PATH`. */
export function dictateScript(target: string): Plugin {
  return {
    name: 'tavrin-vendor-dictate',
    configureServer(server) {
      server.middlewares.use(DICTATE_PATH, (_req, res, next) => {
        bundleDictate(target, false).then((code) => {
          res.setHeader('Content-Type', 'text/javascript; charset=utf-8');
          res.end(code);
        }, next);
      });
    },
    async generateBundle() {
      this.emitFile({ type: 'asset', fileName: DICTATE_PATH.slice(1), source: await bundleDictate(target) });
    },
  };
}
