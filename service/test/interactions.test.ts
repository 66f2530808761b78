import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Browser, startService, type Running } from './helpers.ts';

let svc: Running;
let anna: Browser;
let ben: Browser;
let clara: Browser;
before(async () => {
  svc = await startService();
  anna = await new Browser(svc.base).login('anna@demo.test');
  ben = await new Browser(svc.base).login('ben@demo.test');
  clara = await new Browser(svc.base).login('clara@nord.test');
});
after(() => svc.close());

let uuids = 0;
async function recorded(b: Browser, body: Record<string, unknown>): Promise<number> {
  const res = await b.post('/api/interactions', { direction: 'in', phone: '', duration_sec: 30, interaction_uuid: `u-${++uuids}`, ...body });
  assert.equal(res.status, 200, res.text);
  return res.body.id;
}

/** Every page of a listing, following the cursor. */
async function allPages(b: Browser, query: string, limit: number): Promise<number[][]> {
  const pages: number[][] = [];
  let cursor: { started_at: string; id: number } | null = null;
  for (;;) {
    const after = cursor ? `&before_ts=${encodeURIComponent(cursor.started_at)}&before_id=${cursor.id}` : '';
    const res = await b.get(`/api/interactions?limit=${limit}${query}${after}`);
    assert.equal(res.status, 200, res.text);
    pages.push(res.body.interactions.map((r: { id: number }) => r.id));
    assert.equal(res.body.has_more, res.body.next_cursor !== null);
    if (!res.body.has_more) return pages;
    cursor = res.body.next_cursor;
  }
}

describe('interaction history', () => {
  // Seven calls, three of them in the same second: the cursor must neither
  // repeat nor skip one of those.
  const ids = { old: 0, tieA: 0, tieB: 0, tieC: 0, mid: 0, newest: 0, nord: 0 };
  before(async () => {
    ids.old = await recorded(anna, { phone: '+49 30 1111', started_at: '2026-12-01T08:00:00Z' });
    ids.tieA = await recorded(anna, { phone: '+49 30 2222', started_at: '2026-12-02T09:30:15.100Z' });
    ids.tieB = await recorded(ben, { direction: 'out', phone: '0170 3333', started_at: '2026-12-02T09:30:15.900Z' });
    ids.tieC = await recorded(anna, { phone: '+49 30 4444', started_at: '2026-12-02 09:30:15' });
    ids.mid = await recorded(ben, { phone: '+49 30 5555', started_at: '2026-12-03T10:00:00Z' });
    ids.newest = await recorded(anna, { direction: 'out', phone: '+49 681 9797', started_at: '2026-12-04T11:00:00Z' });
    ids.nord = await recorded(clara, { phone: '+49 30 1111', started_at: '2026-12-04T12:00:00Z' });
  });

  test('pages run newest first, ties by id, and every page size gives each call exactly once', async () => {
    const expected = [ids.newest, ids.mid, ids.tieC, ids.tieB, ids.tieA, ids.old];
    for (const limit of [1, 2, 3, 4, 50]) {
      const pages = await allPages(anna, '', limit);
      assert.deepEqual(pages.flat(), expected, `limit ${limit}`);
      assert.ok(pages.every((p) => p.length <= limit));
    }
  });

  test('search and scope filter before paging; the other company is never seen', async () => {
    const cases: [Browser, string, number[]][] = [
      [anna, '&q=2222', [ids.tieA]],
      [anna, '&q=22', [ids.tieA]], // too short for the index: the list is read
      [anna, '&q=%2B49%2030', [ids.mid, ids.tieC, ids.tieA, ids.old]],
      [anna, '&q=Ben', [ids.mid, ids.tieB]], // by the name of the extension that took or placed the call
      [anna, '&q=nichts-dergleichen', []],
      [anna, '&scope=mine', [ids.newest, ids.tieC, ids.tieA, ids.old]],
      [ben, '&scope=mine', [ids.mid, ids.tieB]],
      [ben, '&scope=mine&q=3333', [ids.tieB]],
      [clara, '', [ids.nord]],
      [clara, '&q=1111', [ids.nord]],
    ];
    for (const [who, query, want] of cases) {
      assert.deepEqual((await allPages(who, query, 2)).flat(), want, query);
    }
  });

  test("a record shows the reader's side: direction, number, duration, no missed mark for recorded calls", async () => {
    const { interactions } = (await anna.get('/api/interactions?limit=1')).body;
    assert.deepEqual(
      { ...interactions[0], id: 0 },
      {
        id: 0,
        direction: 'out',
        missed: false,
        started_at: '2026-12-04 11:00:00',
        ended_at: '2026-12-04 11:00:30',
        duration_sec: 30,
        contact_id: null,
        contact_name: null,
        phone_e164: '+49 681 9797',
        line_name: null,
        answered_by_ext: null,
        answered_by_name: null,
        source_ext: '101',
        dest_ext: null,
        voicemail_at: null,
        voicemail_box: null,
        door_shots: 0,
        recording_path: null,
        recording_url: null,
        transcript: null,
        summary: null,
        interaction_uuid: interactions[0].interaction_uuid,
      },
    );
  });

  test('the same recording posted again is the same interaction; bad bodies and cursors are refused', async () => {
    const body = { direction: 'in', phone: '+49 30 7777', started_at: '2026-11-01T10:00:00Z', duration_sec: 4.6, interaction_uuid: 'retry-1' };
    const first = await anna.post('/api/interactions', body);
    assert.equal((await anna.get('/api/interactions?q=7777')).body.interactions[0].duration_sec, 5);
    const again = await anna.post('/api/interactions', body);
    assert.equal(again.body.id, first.body.id);
    // The UUID belongs to Anna's company: the other company gets its own row.
    assert.notEqual((await clara.post('/api/interactions', body)).body.id, first.body.id);

    for (const [path, bad] of [
      ['/api/interactions', { ...body, interaction_uuid: '../x' }],
      ['/api/interactions', { ...body, interaction_uuid: 'r2', direction: 'sideways' }],
      ['/api/interactions', { ...body, interaction_uuid: 'r3', started_at: 'gestern um drei' }],
      ['/api/interactions', { ...body, interaction_uuid: 'r4', duration_sec: -1 }],
    ] as const) {
      assert.equal((await anna.post(path, bad)).status, 400, JSON.stringify(bad));
    }
    for (const query of ['before_ts=2026-12-02%2009:30:15', 'before_id=3', 'before_ts=morgen&before_id=3', 'limit=0', 'scope=alle']) {
      assert.equal((await anna.get(`/api/interactions?${query}`)).status, 400, query);
    }
    assert.equal((await new Browser(svc.base).get('/api/interactions')).status, 401);
  });

  test("a contact created for a number takes its earlier calls; the caller context lists them", async () => {
    const created = await anna.post('/api/contacts', { display_name: 'Frieda Fünf', phones: [{ raw: '030 5555' }] });
    assert.equal(created.status, 200, created.text);
    assert.equal(created.body.linked_interactions, 1);
    const byContact = await anna.get(`/api/interactions?contact_id=${created.body.id}`);
    assert.deepEqual(
      byContact.body.interactions.map((r: { id: number; contact_name: string }) => [r.id, r.contact_name]),
      [[ids.mid, 'Frieda Fünf']],
    );
    for (const q of ['frieda', 'fr']) {
      assert.deepEqual((await anna.get(`/api/interactions?q=${q}`)).body.interactions.map((r: { id: number }) => r.id), [ids.mid], q);
    }

    const context = (await anna.get('/api/resolve/by-phone?phone=%2B49305555')).body.history;
    assert.equal(context.stats.total, 1);
    assert.equal(context.stats.first_at, '2026-12-03 10:00:00');
    assert.equal(context.calls[0].id, ids.mid);
    assert.equal(context.calls[0].duration_sec, 30);
    // Nothing of Anna's company reaches the other one's context.
    assert.equal((await clara.get('/api/resolve/by-phone?phone=%2B49305555')).body.history.stats.total, 0);
  });
});
