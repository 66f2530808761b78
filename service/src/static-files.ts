import fs from 'node:fs';
import path from 'node:path';
import fastifyStatic from '@fastify/static';
import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import { NOT_SIGNED_IN, routerPath } from './gate.ts';

// Vite puts content-hashed files under assets/: they never change under
// their name. Everything else (the page, the service worker, the manifest,
// icons) must be revalidated so that a new build is picked up at once.
function cacheHeaders(reply: FastifyReply, file: string, root: string): void {
  const rel = path.relative(root, file).split(path.sep);
  reply.header('Cache-Control', rel[0] === 'assets' ? 'public, max-age=31536000, immutable' : 'no-cache');
}

function isDir(dir: string | null | undefined): dir is string {
  try {
    return !!dir && fs.statSync(dir).isDirectory();
  } catch {
    return false;
  }
}

/**
 * Serves the built web client with a fallback to index.html for the
 * client's own routes, and the update feed folder under /dl/. Both are
 * public: the page has to load before anyone can sign in, and the host
 * checks for updates without a session.
 */
export async function staticRoutes(
  app: FastifyInstance,
  clientDir: string | null,
  dlDir: string | null,
): Promise<{ client: boolean; dl: boolean }> {
  const client = isDir(clientDir) && fs.existsSync(path.join(clientDir, 'index.html'));
  const dl = isDir(dlDir);
  const root = client ? path.resolve(clientDir!) : null;

  // Set before the file routes so that their misses end up here as well.
  app.setNotFoundHandler(async (request: FastifyRequest, reply: FastifyReply) => {
    const urlPath = routerPath(request.url);
    const lower = urlPath.toLowerCase();
    const api = lower === '/api' || lower.startsWith('/api/') || lower === '/ws';
    // Without a session an address under /api/ does not tell whether it exists.
    if (api && !request.auth) return reply.code(401).send({ error: NOT_SIGNED_IN });
    const spaRoute =
      root !== null &&
      (request.method === 'GET' || request.method === 'HEAD') &&
      !api &&
      !lower.startsWith('/dl/') &&
      // A missing script or picture must stay a 404, not turn into the page.
      !path.posix.basename(urlPath).includes('.');
    if (spaRoute) {
      return reply
        .header('Cache-Control', 'no-cache')
        .type('text/html; charset=utf-8')
        .send(fs.createReadStream(path.join(root, 'index.html')));
    }
    if (urlPath === '/' && root === null) {
      return reply
        .code(404)
        .type('text/plain; charset=utf-8')
        .send('Der Web-Client ist nicht gebaut (client/dist fehlt). Die API läuft unter /api/.\n');
    }
    return reply.code(404).send({ error: 'Nicht gefunden.' });
  });

  if (root !== null) {
    await app.register(async (files) => {
      files.addHook('onRoute', (route) => {
        route.config = { ...route.config, public: true, clientFile: true };
      });
      await files.register(fastifyStatic, {
        root,
        prefix: '/',
        index: ['index.html'],
        cacheControl: false,
        setHeaders: (res, file) => cacheHeaders(res, file, root),
      });
    });
  }
  if (dl) {
    await app.register(async (feed) => {
      feed.addHook('onRoute', (route) => {
        route.config = { ...route.config, public: true };
      });
      await feed.register(fastifyStatic, {
        root: path.resolve(dlDir!),
        prefix: '/dl/',
        decorateReply: false,
        index: false,
        cacheControl: false,
        setHeaders: (reply) => reply.header('Cache-Control', 'no-cache'),
      });
    });
  }
  return { client, dl };
}
