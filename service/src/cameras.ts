// The company's cameras: the list, and each camera's still picture and live
// MJPEG stream. The stand-in has no cameras to relay, so it plays them
// itself: a moving test picture rendered into pixels and encoded as a real
// JPEG, so that clients and the desktop host's relay see what a camera sends.
import fs from 'node:fs';
import { Readable } from 'node:stream';
import type { FastifyInstance } from 'fastify';
import jpeg from 'jpeg-js';
import type { Context } from './context.ts';
import { serverTimestamp, type Db } from './db.ts';
import { DEMO_CAMERA_PICTURE } from './intercoms.ts';
import { randomToken } from './secrets.ts';

/**
 * What the stand-in shows as a camera's picture: colour bars, the demo door
 * station's view, or nothing at all (a camera that is unplugged or whose
 * network is down, so that its pictures fail as a real one's would).
 */
export const CAMERA_SOURCES = ['bars', 'door', 'unplugged'] as const;
export type CameraSource = (typeof CAMERA_SOURCES)[number];

export interface CameraSeed {
  name: string;
  source: CameraSource;
  has_stream: boolean;
  linked_intercom_number?: string;
}

export const PICTURE_WIDTH = 640;
export const PICTURE_HEIGHT = 360;
const QUALITY = 75;
export const DEFAULT_FPS = 5;
export const MAX_FPS = 15;
export const STREAM_BOUNDARY = 'tavrin-camera-frame';

const NOT_FOUND = 'Kamera nicht gefunden.';
const NO_PICTURE = 'Die Kamera liefert zurzeit kein Bild.';
const NO_STREAM = 'Diese Kamera liefert kein Bewegtbild.';

function givesPicture(source: CameraSource): boolean {
  return source !== 'unplugged';
}

export function insertCamera(db: Db, tenantId: number, seed: CameraSeed, now: number): void {
  db.prepare(
    `INSERT INTO cameras (tenant_id, name, access_token, has_stream, linked_intercom_number, source, last_check_ok, last_checked_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
  ).run(
    tenantId,
    seed.name,
    randomToken(24),
    seed.has_stream ? 1 : 0,
    seed.linked_intercom_number ?? null,
    seed.source,
    givesPicture(seed.source) ? 1 : 0,
    serverTimestamp(now),
  );
}

// ---- pictures ---------------------------------------------------------------

type Rgb = readonly [number, number, number];

// 5 × 7 glyphs, one row per number, most significant of the 5 bits on the left.
const GLYPHS: Record<string, number[]> = {
  '0': [14, 17, 19, 21, 25, 17, 14],
  '1': [4, 12, 4, 4, 4, 4, 14],
  '2': [14, 17, 1, 2, 4, 8, 31],
  '3': [31, 2, 4, 2, 1, 17, 14],
  '4': [2, 6, 10, 18, 31, 2, 2],
  '5': [31, 16, 30, 1, 1, 17, 14],
  '6': [6, 8, 16, 30, 17, 17, 14],
  '7': [31, 1, 2, 4, 8, 8, 8],
  '8': [14, 17, 17, 14, 17, 17, 14],
  '9': [14, 17, 17, 15, 1, 2, 12],
  ':': [0, 12, 12, 0, 12, 12, 0],
  ' ': [0, 0, 0, 0, 0, 0, 0],
};
const GLYPH_SCALE = 3;
const GLYPH_ADVANCE = 6 * GLYPH_SCALE;

/** RGBA pixels of one picture. */
class Canvas {
  constructor(readonly data: Buffer = Buffer.alloc(PICTURE_WIDTH * PICTURE_HEIGHT * 4, 255)) {}

  fill(x0: number, y0: number, w: number, h: number, [r, g, b]: Rgb): void {
    const x1 = Math.min(PICTURE_WIDTH, x0 + w);
    const y1 = Math.min(PICTURE_HEIGHT, y0 + h);
    for (let y = Math.max(0, y0); y < y1; y++) {
      for (let x = Math.max(0, x0); x < x1; x++) {
        const i = (y * PICTURE_WIDTH + x) * 4;
        this.data[i] = r;
        this.data[i + 1] = g;
        this.data[i + 2] = b;
      }
    }
  }

  text(x: number, y: number, text: string, colour: Rgb): void {
    for (const ch of text) {
      const rows = GLYPHS[ch] ?? GLYPHS[' ']!;
      rows.forEach((bits, row) => {
        for (let col = 0; col < 5; col++) {
          if (bits & (16 >> col)) this.fill(x + col * GLYPH_SCALE, y + row * GLYPH_SCALE, GLYPH_SCALE, GLYPH_SCALE, colour);
        }
      });
      x += GLYPH_ADVANCE;
    }
  }
}

function barsBackground(): Buffer {
  const c = new Canvas();
  const bars: Rgb[] = [
    [191, 191, 191],
    [191, 191, 0],
    [0, 191, 191],
    [0, 191, 0],
    [191, 0, 191],
    [191, 0, 0],
    [0, 0, 191],
  ];
  const barWidth = Math.ceil(PICTURE_WIDTH / bars.length);
  bars.forEach((colour, i) => c.fill(i * barWidth, 0, barWidth, 240, colour));
  for (let x = 0; x < PICTURE_WIDTH; x++) {
    const v = Math.round((x / (PICTURE_WIDTH - 1)) * 255);
    c.fill(x, 240, 1, PICTURE_HEIGHT - 240, [v, v, v]);
  }
  return c.data;
}

// The demo door picture is 4:3: scaled to the full height, it sits between
// dark borders, as a 4:3 sensor's picture in a 16:9 stream does.
function doorBackground(): Buffer {
  const src = jpeg.decode(fs.readFileSync(DEMO_CAMERA_PICTURE), { useTArray: true, formatAsRGBA: true });
  const width = Math.round((src.width * PICTURE_HEIGHT) / src.height);
  const left = Math.floor((PICTURE_WIDTH - width) / 2);
  const c = new Canvas();
  c.fill(0, 0, PICTURE_WIDTH, PICTURE_HEIGHT, [16, 16, 16]);
  for (let y = 0; y < PICTURE_HEIGHT; y++) {
    const sy = Math.floor((y * src.height) / PICTURE_HEIGHT);
    for (let x = Math.max(0, left); x < Math.min(PICTURE_WIDTH, left + width); x++) {
      const sx = Math.floor(((x - left) * src.width) / width);
      const s = (sy * src.width + sx) * 4;
      const d = (y * PICTURE_WIDTH + x) * 4;
      c.data[d] = src.data[s]!;
      c.data[d + 1] = src.data[s + 1]!;
      c.data[d + 2] = src.data[s + 2]!;
    }
  }
  return c.data;
}

// A camera's picture is never clean: a fixed grain (the same every run) gives
// the encoder the detail a real sensor would, and frames a camera's size.
function grain(pixels: Buffer): Buffer {
  let seed = 0x2545f491;
  for (let i = 0; i < pixels.length; i++) {
    if (i % 4 === 3) continue;
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    pixels[i] = Math.max(0, Math.min(255, pixels[i]! + ((seed >>> 24) % 21) - 10));
  }
  return pixels;
}

const backgrounds = new Map<CameraSource, Buffer>();
const clock = new Intl.DateTimeFormat('de-DE', {
  timeZone: 'Europe/Berlin',
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
  hourCycle: 'h23',
});

/**
 * One picture of a camera at the time `at`: the source's background with the
 * time of day, a marker running along the bottom edge (once across every four
 * seconds) and, for a stream, the frame's number. Null when the source gives
 * no picture.
 */
export function renderPicture(source: CameraSource, at: number, frame: number | null = null): Buffer | null {
  if (!givesPicture(source)) return null;
  let background = backgrounds.get(source);
  if (!background) {
    background = grain(source === 'door' ? doorBackground() : barsBackground());
    backgrounds.set(source, background);
  }
  const c = new Canvas(Buffer.from(background));
  const caption = frame === null ? clock.format(at) : `${clock.format(at)}  ${frame}`;
  c.fill(8, 8, caption.length * GLYPH_ADVANCE + 12, 7 * GLYPH_SCALE + 12, [0, 0, 0]);
  c.text(14, 14, caption, [255, 255, 255]);
  const band = 16;
  const marker = 40;
  c.fill(0, PICTURE_HEIGHT - band, PICTURE_WIDTH, band, [0, 0, 0]);
  c.fill(Math.floor(((at % 4000) / 4000) * (PICTURE_WIDTH - marker)), PICTURE_HEIGHT - band, marker, band, [255, 255, 255]);
  return jpeg.encode({ data: c.data, width: PICTURE_WIDTH, height: PICTURE_HEIGHT }, QUALITY).data;
}

// ---- the live stream --------------------------------------------------------

/**
 * A multipart body of JPEG parts at a steady rate, as IP cameras send it:
 * each part with its Content-Type and Content-Length, the first at once. A
 * frame is rendered only when the client has taken the last one, so a slow
 * reader gets fewer frames rather than a growing queue. Destroying the stream
 * (the client went away, the service closes) stops its timer.
 */
class MjpegStream extends Readable {
  #timer: NodeJS.Timeout | null = null;
  #wanted = false;
  #tick = 0;
  #sent = 0;
  readonly #start = performance.now();

  constructor(
    private readonly render: (frame: number) => Buffer | null,
    private readonly intervalMs: number,
    private readonly running: Set<MjpegStream>,
  ) {
    super();
    running.add(this);
    this.#timer = setTimeout(this.#onTick, 0);
  }

  override _read(): void {
    this.#wanted = true;
  }

  #onTick = (): void => {
    this.#timer = null;
    if (this.#wanted) {
      const picture = this.render(this.#sent + 1);
      if (!picture) {
        this.push(null);
        return;
      }
      this.#sent++;
      const head = `--${STREAM_BOUNDARY}\r\nContent-Type: image/jpeg\r\nContent-Length: ${picture.length}\r\n\r\n`;
      this.#wanted = this.push(Buffer.concat([Buffer.from(head, 'latin1'), picture, Buffer.from('\r\n', 'latin1')]));
    }
    // Keep to the rate's grid; after a stall (slow rendering, a busy
    // machine), go on from now instead of sending the missed frames at once.
    const elapsed = performance.now() - this.#start;
    this.#tick = Math.max(this.#tick + 1, Math.ceil(elapsed / this.intervalMs));
    this.#timer = setTimeout(this.#onTick, this.#tick * this.intervalMs - elapsed);
  };

  override _destroy(error: Error | null, callback: (error?: Error | null) => void): void {
    if (this.#timer) clearTimeout(this.#timer);
    this.#timer = null;
    this.running.delete(this);
    callback(error);
  }
}

const streamsOf = new WeakMap<FastifyInstance, Set<MjpegStream>>();

/** Streams of this service whose frame timer is still set. */
export function runningCameraStreams(app: FastifyInstance): number {
  return streamsOf.get(app)?.size ?? 0;
}

// ---- routes -----------------------------------------------------------------

interface CameraRow {
  id: number;
  name: string;
  access_token: string;
  has_stream: number;
  linked_intercom_number: string | null;
  source: CameraSource;
  last_check_ok: number | null;
}

const TOKEN_PARAMS = {
  type: 'object',
  required: ['token'],
  properties: { token: { type: 'string', maxLength: 100 } },
} as const;

export function cameraRoutes(app: FastifyInstance, ctx: Context): void {
  const { db } = ctx;
  const running = new Set<MjpegStream>();
  streamsOf.set(app, running);
  // A client watching a stream would otherwise hold the closing service open.
  app.addHook('preClose', async () => {
    for (const stream of running) stream.destroy();
  });

  app.get('/api/cameras', async (request) => {
    const rows = db
      .prepare(
        `SELECT id, name, access_token, has_stream, linked_intercom_number, last_check_ok
         FROM cameras WHERE tenant_id = ? ORDER BY id`,
      )
      .all(request.auth!.tenantId) as CameraRow[];
    return {
      items: rows.map((r) => ({
        id: r.id,
        name: r.name,
        access_token: r.access_token,
        has_stream: r.has_stream === 1,
        offline: r.last_check_ok === 0,
        linked_intercom_number: r.linked_intercom_number,
      })),
    };
  });

  // Picture addresses are loaded by image elements and by the desktop host's
  // relay and snapshot fetch, which do not carry the page's cookie (the host
  // fetches like any camera client; a page of the host's own origin is
  // another site to the service). So, as with a real camera's address, the
  // address is the key: the token (192 random bits) is handed out only in
  // the list above, to signed-in users of the camera's company, and a token
  // that is not a camera's gets the same 404 as any other miss. The answers
  // are the pictures alone, nothing else from the database.
  const byToken = (token: string) =>
    db
      .prepare('SELECT id, has_stream, source FROM cameras WHERE access_token = ?')
      .get(token) as Pick<CameraRow, 'id' | 'has_stream' | 'source'> | undefined;
  const recordCheck = (id: number, ok: boolean) =>
    db.prepare('UPDATE cameras SET last_check_ok = ?, last_checked_at = ? WHERE id = ?').run(ok ? 1 : 0, serverTimestamp(ctx.now()), id);

  // `_t` only makes each address new to caches; like a camera, the service
  // ignores query parameters it does not know.
  app.get<{ Params: { token: string } }>(
    '/api/cameras/:token/snapshot',
    { config: { public: true }, schema: { params: TOKEN_PARAMS } },
    async (request, reply) => {
      const camera = byToken(request.params.token);
      if (!camera) return reply.code(404).send({ error: NOT_FOUND });
      const picture = renderPicture(camera.source, ctx.now());
      recordCheck(camera.id, picture !== null);
      // Bad gateway: the service is there, the camera behind it is not.
      if (!picture) return reply.code(502).send({ error: NO_PICTURE });
      return reply.type('image/jpeg').send(picture);
    },
  );

  app.get<{ Params: { token: string }; Querystring: { fps?: number } }>(
    '/api/cameras/:token/stream',
    {
      config: { public: true },
      // A HEAD would run the endless body into nowhere.
      exposeHeadRoute: false,
      schema: {
        params: TOKEN_PARAMS,
        querystring: { type: 'object', properties: { fps: { type: 'number', minimum: 0.2 } } },
      },
    },
    async (request, reply) => {
      const camera = byToken(request.params.token);
      if (!camera) return reply.code(404).send({ error: NOT_FOUND });
      if (camera.has_stream !== 1) return reply.code(404).send({ error: NO_STREAM });
      const ok = givesPicture(camera.source);
      recordCheck(camera.id, ok);
      if (!ok) return reply.code(502).send({ error: NO_PICTURE });
      const fps = Math.min(request.query.fps ?? DEFAULT_FPS, MAX_FPS);
      const stream = new MjpegStream((frame) => renderPicture(camera.source, ctx.now(), frame), 1000 / fps, running);
      return reply.type(`multipart/x-mixed-replace; boundary=${STREAM_BOUNDARY}`).send(stream);
    },
  );
}
