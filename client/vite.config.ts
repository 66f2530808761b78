import { defineConfig, type Plugin } from 'vitest/config';
import preact from '@preact/preset-vite';
import { VitePWA } from 'vite-plugin-pwa';
import { sipGrammarOnce } from './vite/sip-grammar';
import { dictateScript } from './vite/vendor';
import { feedbackRenderer } from './vite/vendor-feedback';

// The host's web view is Chromium 102: newer syntax must be lowered.
const TARGET = 'chrome100';

// The host's local origin cannot send headers, so the policy travels in the
// page. Scripts only from the page's own origin: the page can reach the host.
const CSP = [
  "default-src 'self'",
  "script-src 'self'",
  "object-src 'none'",
  "base-uri 'self'",
  "style-src 'self' 'unsafe-inline'",
  "img-src 'self' data: blob: http: https:",
  "media-src 'self' data: blob: http: https:",
  "connect-src 'self' http: https: ws: wss:",
  "font-src 'self' data:",
  "worker-src 'self'",
].join('; ');

function contentSecurityPolicy(): Plugin {
  return {
    name: 'tavrin-csp',
    apply: 'build',
    // Right after the charset, ahead of every script and stylesheet it governs.
    transformIndexHtml: (html) =>
      html.replace(/(<meta charset="utf-8" \/>)/, `$1\n    <meta http-equiv="Content-Security-Policy" content="${CSP}" />`),
  };
}

export default defineConfig({
  publicDir: 'static',
  build: {
    target: TARGET,
    cssTarget: TARGET,
    // The polyfill would fetch() preloads; fetch() of the host's own scheme fails.
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
  },
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  plugins: [
    process.env['VITEST'] ? null : preact(),
    contentSecurityPolicy(),
    sipGrammarOnce(),
    dictateScript(TARGET),
    feedbackRenderer(),
    VitePWA({
      strategies: 'generateSW',
      filename: 'sw.js',
      injectRegister: false, // the client registers it itself, outside the host only
      manifest: false, // static/manifest.webmanifest
      workbox: {
        globPatterns: ['**/*.{html,js,css,png,svg,ico,webmanifest,woff2}'],
        // Vite's hashed file names make a revision unnecessary.
        dontCacheBustURLsMatching: /-[A-Za-z0-9_-]{8}\.(js|css)$/,
        cleanupOutdatedCaches: true,
        navigateFallback: '/index.html',
        // Addresses under /api/ are service answers (files, recordings), never the app.
        navigateFallbackDenylist: [/^\/api\//],
        clientsClaim: true,
        skipWaiting: false, // a waiting worker takes over on {type: 'SKIP_WAITING'}
        runtimeCaching: [
          {
            urlPattern: ({ url, sameOrigin }) => sameOrigin && url.pathname.startsWith('/api/'),
            method: 'GET',
            handler: 'NetworkFirst',
            options: {
              cacheName: 'hub-api',
              networkTimeoutSeconds: 4,
              expiration: { maxEntries: 200, maxAgeSeconds: 86400 },
            },
          },
        ],
      },
    }),
  ],
  test: {
    environment: 'jsdom',
    include: ['{app,core,softphone,modules,eslint,vite,vendor}/**/*.test.{ts,tsx}'],
    setupFiles: ['./vitest.setup.ts'],
    restoreMocks: true,
    unstubGlobals: true,
  },
});
