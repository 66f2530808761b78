import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import jpeg from 'jpeg-js';
import { insertCamera, MAX_FPS, PICTURE_HEIGHT, PICTURE_WIDTH, runningCameraStreams } from '../src/cameras.ts';
import { Browser, startService, type Running } from './helpers.ts';

let svc: Running;
let anna: Browser;
let clara: Browser;
before(async () => {
  svc = await startService();
  anna = await new Browser(svc.base).login('anna@demo.test');
  clara = await new Browser(svc.base).login('clara@nord.test');
});
after(() => svc.close());

interface Camera {
  id: number;
  name: string;
  access_token: string;
  has_stream: boolean;
  offline: boolean;
  linked_intercom_number: string | null;
}

const camerasOf = async (b: Browser): Promise<Camera[]> => (await b.get('/api/cameras')).body.items;
const camera = async (name: string) => (await camerasOf(anna)).find((c) => c.name === name)!;

/** A whole JPEG that decodes to the camera picture's size; returns its pixels. */
function assertPicture(bytes: Buffer): Buffer {
  assert.deepEqual([...bytes.subarray(0, 2)], [0xff, 0xd8], 'starts with SOI');
  assert.deepEqual([...bytes.subarray(-2)], [0xff, 0xd9], 'ends with EOI');
  assert.ok(bytes.length > 5_000 && bytes.length < 150_000, `${bytes.length} bytes`);
  const image = jpeg.decode(bytes);
  assert.deepEqual([image.width, image.height], [PICTURE_WIDTH, PICTURE_HEIGHT]);
  return image.data;
}

async function snapshot(token: string, t = Date.now()): Promise<Response> {
  return fetch(`${svc.base}/api/cameras/${token}/snapshot?_t=${t}`);
}

/** Reads multipart parts off a response body as the host's relay does: delimiter line, headers, Content-Length bytes. */
class PartReader {
  #buffer = Buffer.alloc(0);
  readonly #reader: ReadableStreamDefaultReader<Uint8Array>;

  constructor(
    body: ReadableStream<Uint8Array>,
    readonly boundary: string,
  ) {
    this.#reader = body.getReader();
  }

  async #fill(): Promise<void> {
    const { value, done } = await this.#reader.read();
    if (done) throw new Error('stream ended');
    this.#buffer = Buffer.concat([this.#buffer, value]);
  }

  async #line(): Promise<string> {
    let end: number;
    while ((end = this.#buffer.indexOf('\n')) < 0) await this.#fill();
    const line = this.#buffer.subarray(0, end + 1).toString('latin1');
    this.#buffer = this.#buffer.subarray(end + 1);
    return line.trim();
  }

  async next(): Promise<{ headers: Record<string, string>; body: Buffer; at: number }> {
    while ((await this.#line()) !== `--${this.boundary}`);
    const headers: Record<string, string> = {};
    for (let line = await this.#line(); line; line = await this.#line()) {
      const colon = line.indexOf(':');
      headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
    }
    const length = Number(headers['content-length']);
    while (this.#buffer.length < length) await this.#fill();
    const body = this.#buffer.subarray(0, length);
    this.#buffer = this.#buffer.subarray(length);
    return { headers, body, at: performance.now() };
  }

  cancel(): Promise<void> {
    return this.#reader.cancel();
  }
}

async function openStream(path: string, signal?: AbortSignal): Promise<{ res: Response; parts: PartReader }> {
  const res = await fetch(svc.base + path, { signal });
  assert.equal(res.status, 200);
  const type = res.headers.get('content-type') ?? '';
  const boundary = /^multipart\/x-mixed-replace;\s*boundary=([^;]+)$/.exec(type)?.[1];
  assert.ok(boundary, type);
  return { res, parts: new PartReader(res.body!, boundary) };
}

async function until(what: string, check: () => boolean, timeoutMs = 3000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting: ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

describe('camera list', () => {
  test("a company sees only its own cameras, with what the tiles and the detail view need", async () => {
    const items = await camerasOf(anna);
    assert.deepEqual(
      items.map((c) => [c.name, c.has_stream, c.offline, c.linked_intercom_number]),
      [
        ['Haustür', true, false, '190'],
        ['Lager', true, false, null],
        ['Parkplatz', false, false, null],
        ['Hof', true, true, null],
      ],
    );
    for (const c of items) assert.match(c.access_token, /^[\w-]{32}$/);
    assert.equal(new Set(items.map((c) => c.access_token)).size, items.length);
    assert.deepEqual(await camerasOf(clara), []);

    // A camera of the other company is in its list only, and its address works like any other.
    const nordId = (svc.db.prepare("SELECT id FROM tenants WHERE slug = 'nord'").get() as { id: number }).id;
    insertCamera(svc.db, nordId, { name: 'Einfahrt', source: 'bars', has_stream: false }, Date.now());
    const [nord] = await camerasOf(clara);
    assert.equal(nord!.name, 'Einfahrt');
    assert.equal((await camerasOf(anna)).length, 4);
    assert.equal((await snapshot(nord!.access_token)).status, 200);
    svc.db.prepare('DELETE FROM cameras WHERE id = ?').run(nord!.id);
  });

  test('without a session there is no list', async () => {
    assert.equal((await fetch(`${svc.base}/api/cameras`)).status, 401);
  });
});

describe('camera pictures', () => {
  test('a snapshot is a whole JPEG of 640 × 360 that shows the moment it was taken', async () => {
    const { access_token } = await camera('Lager');
    const res = await snapshot(access_token, 1765432100000);
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('content-type'), 'image/jpeg');
    assert.equal(res.headers.get('cache-control'), 'no-store');
    const first = assertPicture(Buffer.from(await res.arrayBuffer()));
    svc.advance(1500);
    const later = assertPicture(Buffer.from(await (await snapshot(access_token)).arrayBuffer()));
    assert.notDeepEqual(later, first);
    // The door camera shows the door station's picture under the same overlay.
    assertPicture(Buffer.from(await (await snapshot((await camera('Haustür')).access_token)).arrayBuffer()));
  });

  test('the address is the key to the picture, so the request log does not keep it', async () => {
    const { access_token } = await camera('Parkplatz');
    const before = svc.logMessages().length;
    assert.equal((await snapshot(access_token)).status, 200);
    const logged = svc.logMessages().slice(before);
    assert.ok(logged.some((m) => m.includes('/api/cameras/…/snapshot')), logged.join('\n'));
    assert.ok(!logged.some((m) => m.includes(access_token)));
  });

  test('what does not lead to a picture', async () => {
    const lager = (await camera('Lager')).access_token;
    const parkplatz = (await camera('Parkplatz')).access_token;
    const hof = (await camera('Hof')).access_token;
    const cases: [string, string, number][] = [
      ['unknown token', `/api/cameras/${'A'.repeat(32)}/snapshot`, 404],
      ['unknown token, stream', `/api/cameras/${'A'.repeat(32)}/stream`, 404],
      ['camera without a stream', `/api/cameras/${parkplatz}/stream`, 404],
      ['camera without a picture', `/api/cameras/${hof}/snapshot?_t=3`, 502],
      ['camera without a picture, stream', `/api/cameras/${hof}/stream?_t=3`, 502],
      ['rate not a number', `/api/cameras/${lager}/stream?fps=schnell`, 400],
      ['rate zero', `/api/cameras/${lager}/stream?fps=0`, 400],
    ];
    for (const [what, path, status] of cases) {
      const res = await fetch(svc.base + path);
      assert.equal(res.status, status, what);
      assert.match(res.headers.get('content-type') ?? '', /^application\/json/, what);
      await res.body?.cancel();
    }
    // A HEAD must not start the endless body.
    assert.notEqual((await fetch(`${svc.base}/api/cameras/${lager}/stream`, { method: 'HEAD' })).status, 200);
    assert.equal(runningCameraStreams(svc.app), 0);
  });

  test('the list tells which camera gave no picture at its last check', async () => {
    const { id, access_token } = await camera('Lager');
    const setSource = (source: string) => svc.db.prepare('UPDATE cameras SET source = ? WHERE id = ?').run(source, id);
    try {
      setSource('unplugged');
      assert.equal((await snapshot(access_token)).status, 502);
      assert.equal((await camera('Lager')).offline, true);
      setSource('bars');
      assert.equal((await snapshot(access_token)).status, 200);
      assert.equal((await camera('Lager')).offline, false);
    } finally {
      setSource('bars');
    }
  });
});

describe('live stream', () => {
  test('parts as a camera sends them, each a different picture, no faster than asked', async () => {
    const { access_token } = await camera('Lager');
    const controller = new AbortController();
    const { parts } = await openStream(`/api/cameras/${access_token}/stream?fps=4&_t=17`, controller.signal);
    const got = [await parts.next(), await parts.next(), await parts.next()];
    controller.abort();
    const pixels = got.map(({ headers, body }) => {
      assert.equal(headers['content-type'], 'image/jpeg');
      assert.equal(Number(headers['content-length']), body.length);
      return assertPicture(body);
    });
    assert.notDeepEqual(pixels[1], pixels[0]);
    assert.notDeepEqual(pixels[2], pixels[1]);
    // Frames at 0, 250 and 500 ms of the stream's clock.
    assert.ok(got[2]!.at - got[0]!.at >= 450, `${got[2]!.at - got[0]!.at} ms`);
    await until('the stream has stopped', () => runningCameraStreams(svc.app) === 0);
  });

  test(`a rate above ${MAX_FPS} per second is held to it`, async () => {
    const { access_token } = await camera('Lager');
    const controller = new AbortController();
    const { parts } = await openStream(`/api/cameras/${access_token}/stream?fps=1000`, controller.signal);
    const first = await parts.next();
    await parts.next();
    await parts.next();
    const fourth = await parts.next();
    controller.abort();
    assert.ok(fourth.at - first.at >= (3 * 1000) / MAX_FPS - 20, `${fourth.at - first.at} ms`);
    await until('the stream has stopped', () => runningCameraStreams(svc.app) === 0);
  });

  test('a client that stops reading stops the frames; closing the service ends running streams', { timeout: 20_000 }, async () => {
    const timers = () => process.getActiveResourcesInfo().filter((r) => r === 'Timeout').length;
    const own = await startService();
    try {
      const browser = await new Browser(own.base).login('anna@demo.test');
      const { access_token } = (await camerasOf(browser)).find((c) => c.name === 'Lager')!;
      const open = async () => {
        const res = await fetch(`${own.base}/api/cameras/${access_token}/stream?fps=10`);
        const parts = new PartReader(res.body!, /boundary=(.+)$/.exec(res.headers.get('content-type')!)![1]!);
        await parts.next();
        return parts;
      };
      const idle = timers();
      const left = await open();
      assert.equal(timers(), idle + 1);
      await left.cancel();
      await until('the stream has stopped', () => runningCameraStreams(own.app) === 0 && timers() === idle);

      const watching = await open();
      assert.equal(runningCameraStreams(own.app), 1);
      await own.close();
      assert.equal(runningCameraStreams(own.app), 0);
      await assert.rejects(async () => {
        for (;;) await watching.next();
      });
    } finally {
      await own.close().catch(() => {});
    }
  });
});

describe('door station', () => {
  test("the demo station shows its camera's live stream, which the host fetches without a session", async () => {
    const [station] = (await anna.get('/api/calls/intercoms')).body.items;
    const door = await camera('Haustür');
    assert.equal(station.intercom_stream_type, 'mjpeg');
    assert.equal(station.intercom_video_url, `http://tavrin.test:8080/api/cameras/${door.access_token}/stream?fps=5`);
    const { pathname, search } = new URL(station.intercom_video_url);
    const controller = new AbortController();
    const { parts } = await openStream(pathname + search, controller.signal);
    assertPicture((await parts.next()).body);
    controller.abort();
    // Where the relay cannot start, the client falls back to the snapshot address it derives.
    const still = await fetch(svc.base + pathname.replace(/\/stream$/, '/snapshot'));
    assertPicture(Buffer.from(await still.arrayBuffer()));
    await until('the stream has stopped', () => runningCameraStreams(svc.app) === 0);
  });
});

describe('door opener', () => {
  test('opens the doors of stations with an opener in the own company, and keeps a record', async () => {
    const demoId = (svc.db.prepare("SELECT id FROM tenants WHERE slug = 'demo'").get() as { id: number }).id;
    svc.db
      .prepare("INSERT INTO door_stations (tenant_id, number, display_name, intercom_video_url) VALUES (?, '191', 'Hoftor', NULL)")
      .run(demoId);
    const openings = () => (svc.db.prepare('SELECT COUNT(*) AS n FROM door_openings').get() as { n: number }).n;
    const cases: [string, Browser, unknown, number][] = [
      ['station with an opener', anna, { number: '190' }, 204],
      ['the number written with blanks and dashes', anna, { number: ' 1-90 ' }, 204],
      ['station without an opener', anna, { number: '191' }, 404],
      ['no station under the number', anna, { number: '199' }, 404],
      ["another company's station", clara, { number: '190' }, 404],
      ['no number', anna, {}, 400],
      ['empty number', anna, { number: '' }, 400],
      ['no digits at all', anna, { number: 'Haustür' }, 400],
      ['number not a text', anna, { number: { n: 190 } }, 400],
      ['number far too long', anna, { number: '1'.repeat(65) }, 400],
    ];
    for (const [what, browser, body, status] of cases) {
      const before = openings();
      const res = await browser.post('/api/calls/intercom-open', body);
      assert.equal(res.status, status, `${what}: ${res.text}`);
      assert.equal(openings() - before, status === 204 ? 1 : 0, what);
    }
    const last = svc.db
      .prepare('SELECT o.user_id, s.number FROM door_openings o JOIN door_stations s ON s.id = o.station_id ORDER BY o.id DESC')
      .get();
    const annaId = (svc.db.prepare("SELECT id FROM users WHERE email = 'anna@demo.test'").get() as { id: number }).id;
    assert.deepEqual(last, { user_id: annaId, number: '190' });
    assert.ok(svc.logMessages().some((m) => m.startsWith('Tür geöffnet: Haustür (190)')));
  });
});
