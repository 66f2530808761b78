/**
 * The calendar widget script (built from widget/ into dist/orvocal.js by the
 * build step) under /api/calendar/orvocal.js. It needs a session like every
 * other route: the page loads it after sign-in. Browsers revalidate it on
 * each load (ETag), so that a new build is picked up without a stale copy.
 */
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { FastifyInstance } from 'fastify';
import { HttpError } from './context.ts';

// dist/main.js and src/calendar-widget.ts both sit one folder below the service's root.
export const WIDGET_FILE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'dist', 'orvocal.js');
export const WIDGET_MISSING = 'Das Kalender-Widget ist nicht gebaut (npm --prefix service run build).';

export function calendarWidgetRoutes(app: FastifyInstance, file: string = WIDGET_FILE): void {
  // Read again only when the file changed: a rebuild while the service runs is served at once.
  let cached: { mtimeMs: number; size: number; body: Buffer; etag: string } | null = null;

  async function current() {
    let stat: fs.Stats;
    try {
      stat = await fs.promises.stat(file);
    } catch {
      throw new HttpError(503, WIDGET_MISSING);
    }
    if (!cached || cached.mtimeMs !== stat.mtimeMs || cached.size !== stat.size) {
      const body = await fs.promises.readFile(file);
      cached = { mtimeMs: stat.mtimeMs, size: stat.size, body, etag: `"${createHash('sha256').update(body).digest('base64url').slice(0, 27)}"` };
    }
    return cached;
  }

  app.get('/api/calendar/orvocal.js', async (request, reply) => {
    const widget = await current();
    reply.header('Cache-Control', 'private, no-cache').header('ETag', widget.etag);
    if (request.headers['if-none-match'] === widget.etag) return reply.code(304).send();
    return reply.type('text/javascript; charset=utf-8').send(widget.body);
  });
}
