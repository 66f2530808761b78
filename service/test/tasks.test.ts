import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { CALDAV_DOWN } from '../src/caldav.ts';
import { BAD_NAME, PERSON_UNKNOWN, TITLE_MISSING, type TaskRecord as Task } from '../src/tasks.ts';
import { Browser, signInDemoUsers, startService, type Running } from './helpers.ts';
import { startWithRadicale, type Radicale } from './radicale-run.ts';

let svc: Running;
let radicale: Radicale;
let stop: () => Promise<void>;
let anna: Browser, ben: Browser, admin: Browser, clara: Browser;
before(async () => {
  ({ svc, radicale, stop } = await startWithRadicale());
  ({ anna, ben, admin, clara } = await signInDemoUsers(svc.base));
});
after(() => stop());

const tasks = async (b: Browser, query = '') => {
  const res = await b.get(`/api/tasks${query}`);
  assert.equal(res.status, 200, res.text);
  return res.body.tasks as Task[];
};
const find = async (b: Browser, uid: string, filter = 'open') => (await tasks(b, `?filter=${filter}`)).find((t) => t.uid === uid);
const create = async (b: Browser, body: Record<string, unknown>) => {
  const res = await b.post('/api/tasks', body);
  assert.equal(res.status, 201, res.text);
  return res.body.task as Task;
};
const ok = async (b: Browser, method: string, path: string, body?: unknown) => {
  const res = await b.request(method, path, body);
  assert.ok(res.status >= 200 && res.status < 300, `${method} ${path}: ${res.status} ${res.text}`);
  return res;
};

/** How a CalDAV client signs in as a user: the account the service made for them. */
function davAuth(email: string): { home: string; authorization: string } {
  const row = svc.db
    .prepare('SELECT a.user_id, a.password FROM caldav_accounts a JOIN users u ON u.id = a.user_id WHERE u.email = ?')
    .get(email) as { user_id: number; password: string };
  return {
    home: new URL(`u${row.user_id}/`, radicale.url).href,
    authorization: `Basic ${Buffer.from(`u${row.user_id}:${row.password}`).toString('base64')}`,
  };
}

const localMidnight = (y: number, m: number, d: number) => new Date(y, m - 1, d).getTime();

describe('task lists and tasks in Radicale', () => {
  test('the demo gives Anna an overdue task, an all-day task due today, a shared one, one with its source and a repeating one in two lists', async () => {
    const lists = (await ok(anna, 'GET', '/api/tasks/lists')).body.lists;
    assert.deepEqual(
      lists.map((l: { slug: string; name: string; open: number }) => [l.slug, l.name, l.open]),
      [
        ['aufgaben', 'Aufgaben', 3],
        ['buero', 'Büro', 2],
      ],
    );
    assert.match(lists[0].color, /^#[0-9a-f]{6}$/);
    const all = await tasks(anna);
    const by = (title: string) => all.find((t) => t.title === title)!;
    const now = Date.now();
    const overdue = by('Angebot Schneider Haustechnik nachfassen');
    assert.ok(overdue.dueMs! < now && !overdue.allDay);
    const today = new Date();
    assert.deepEqual([by('Rechnungen freigeben').allDay, by('Rechnungen freigeben').dueMs], [true, localMidnight(today.getFullYear(), today.getMonth() + 1, today.getDate())]);
    assert.deepEqual(by('Messestand planen').shared_with, ['anna@demo.test', 'ben@demo.test']);
    assert.deepEqual([by('Rückruf Hausverwaltung Möller').list, by('Rückruf Hausverwaltung Möller').sourceUrl, by('Rückruf Hausverwaltung Möller').source], [
      'buero',
      'https://crm.example.org/kontakte/moeller',
      'CRM',
    ]);
    assert.match(by('Wochenbericht schreiben').rrule!, /FREQ=WEEKLY/);
    assert.deepEqual(
      (await tasks(anna, '?list=buero')).map((t) => t.title).sort(),
      ['Rückruf Hausverwaltung Möller', 'Wochenbericht schreiben'],
    );
    // The shared one is in Ben's list too, under the same uid.
    assert.ok((await tasks(ben)).some((t) => t.uid === by('Messestand planen').uid && t.list === 'aufgaben'));
  });

  test("create, change, complete, reopen and delete one's own task; the open and done filters split them", async () => {
    const t = await create(anna, { title: '  Ordner sortieren ', due: '2031-05-17', allDay: true, list: 'buero' });
    assert.deepEqual([t.list, t.title, t.allDay, t.dueMs, t.done, t.shared_with], ['buero', 'Ordner sortieren', true, localMidnight(2031, 5, 17), false, []]);
    const path = `/api/tasks/buero/${encodeURIComponent(t.uid)}`;

    await ok(anna, 'PATCH', path, { title: 'Ordner ablegen', notes: '  im Keller ', due: '2031-05-18T07:30:00.000Z', allDay: false });
    let seen = await find(anna, t.uid);
    assert.deepEqual([seen?.title, seen?.notes, seen?.allDay, seen?.dueMs], ['Ordner ablegen', 'im Keller', false, Date.parse('2031-05-18T07:30:00Z')]);
    await ok(anna, 'PATCH', path, { notes: null, due: null });
    seen = await find(anna, t.uid);
    assert.deepEqual([seen?.notes, seen?.dueMs], [null, null]);

    await ok(anna, 'POST', `${path}/complete`, {});
    assert.equal(await find(anna, t.uid), undefined);
    assert.equal((await find(anna, t.uid, 'done'))?.done, true);
    const lists = (await ok(anna, 'GET', '/api/tasks/lists')).body.lists;
    assert.equal(lists.find((l: { slug: string }) => l.slug === 'buero').open, 2);
    await ok(anna, 'POST', `${path}/reopen`, {});
    assert.equal((await find(anna, t.uid))?.done, false);

    assert.equal((await anna.request('DELETE', path)).status, 204);
    assert.equal(await find(anna, t.uid), undefined);
    assert.equal((await anna.request('DELETE', path)).status, 404);
    assert.equal((await anna.request('PATCH', path, { title: 'x' })).status, 404);
  });

  test("a shared task is in each participant's list and stays in step: changes, completion, people added and taken off, deletion", async () => {
    const live = await ben.openLive();
    try {
      const t = await create(anna, { title: 'Inventur', participants: ['Ben@Demo.test'] });
      assert.deepEqual(t.shared_with, ['anna@demo.test', 'ben@demo.test']);
      assert.equal((await live.next((m) => m.type === 'task.created' && m.uid === t.uid)).list, 'aufgaben');

      // Ben completes his copy; Anna's follows.
      await ok(ben, 'POST', `/api/tasks/aufgaben/${t.uid}/complete`, {});
      assert.equal((await find(anna, t.uid, 'done'))?.done, true);
      await ok(anna, 'POST', `/api/tasks/aufgaben/${t.uid}/reopen`, {});
      await ok(anna, 'PATCH', `/api/tasks/aufgaben/${t.uid}`, { title: 'Inventur Lager' });
      assert.equal((await find(ben, t.uid))?.title, 'Inventur Lager');
      await live.next((m) => m.type === 'task.updated' && m.uid === t.uid);

      // Admin added, Ben taken off.
      await ok(anna, 'PATCH', `/api/tasks/aufgaben/${t.uid}`, { participants: ['admin@demo.test'] });
      assert.equal(await find(ben, t.uid), undefined);
      await live.next((m) => m.type === 'task.deleted' && m.uid === t.uid);
      assert.deepEqual((await find(admin, t.uid))?.shared_with, ['admin@demo.test', 'anna@demo.test']);

      // Deleting removes it everywhere.
      assert.equal((await admin.request('DELETE', `/api/tasks/aufgaben/${t.uid}`)).status, 204);
      assert.equal(await find(anna, t.uid), undefined);
    } finally {
      live.close();
    }
  });

  test('a task for a colleague lands in their default list; the creator keeps it only when staying involved', async () => {
    const gone = await create(anna, { title: 'Reisekosten einreichen', email: 'ben@demo.test' });
    assert.deepEqual([gone.list, gone.shared_with], ['aufgaben', []]);
    assert.ok(await find(ben, gone.uid));
    assert.equal(await find(anna, gone.uid), undefined);

    const kept = await create(anna, { title: 'Urlaubsplan abstimmen', email: 'ben@demo.test', participants: ['anna@demo.test'] });
    assert.deepEqual((await find(ben, kept.uid))?.shared_with, ['anna@demo.test', 'ben@demo.test']);
    assert.ok(await find(anna, kept.uid));
  });

  test('addresses of another company are refused; a company without the module gets 403 everywhere', async () => {
    const cases: [Record<string, unknown>, number, string][] = [
      [{ title: 'x', email: 'clara@nord.test' }, 404, PERSON_UNKNOWN],
      [{ title: 'x', participants: ['clara@nord.test'] }, 404, PERSON_UNKNOWN],
      [{ title: 'x', participants: 'ben@demo.test' }, 400, 'Ungültige Beteiligte (participants: Liste von E-Mail-Adressen).'],
      [{ title: '   ' }, 400, TITLE_MISSING],
      [{ title: 'x', due: '2031-02-30', allDay: true }, 400, 'Ungültiges Fälligkeitsdatum.'],
      [{ title: 'x', list: 'gibtsnicht' }, 404, 'Liste nicht gefunden.'],
    ];
    for (const [body, status, error] of cases) {
      const res = await anna.post('/api/tasks', body);
      assert.deepEqual([res.status, res.body.error], [status, error], JSON.stringify(body));
    }
    assert.ok(!(await tasks(ben)).some((t) => t.title === 'x'));
    for (const [method, path] of [
      ['GET', '/api/tasks'],
      ['GET', '/api/tasks/lists'],
      ['GET', '/api/tasks/colleagues'],
      ['POST', '/api/tasks'],
      ['POST', '/api/tasks/aufgaben/demo-task-lager/complete'],
      ['DELETE', '/api/tasks/aufgaben/demo-task-lager'],
    ] as const) {
      const res = await clara.request(method, path, method === 'POST' ? { title: 'x' } : undefined);
      assert.deepEqual([res.status, res.body], [403, { error: 'module_not_enabled', code: 'module_not_enabled' }], `${method} ${path}`);
    }
    // Clara's own address is no colleague of Ben's either.
    assert.deepEqual((await ok(ben, 'GET', '/api/tasks/colleagues')).body, {
      me: 'ben@demo.test',
      colleagues: [
        { email: 'admin@demo.test', name: 'Alex Admin' },
        { email: 'anna@demo.test', name: 'Anna Albers' },
      ],
    });
  });

  test('ticking off a repeating task moves it to its next round instead of closing it', async () => {
    const before = (await tasks(anna, '?list=buero')).find((t) => t.title === 'Wochenbericht schreiben')!;
    const res = await ok(anna, 'POST', `/api/tasks/buero/${before.uid}/complete`, {});
    const after = res.body.task as Task;
    assert.equal(after.done, false);
    assert.ok(after.dueMs! > before.dueMs! && after.dueMs! - before.dueMs! <= 7 * 86_400_000, `${before.dueMs} → ${after.dueMs}`);
    assert.equal(new Date(after.dueMs!).getUTCDay(), 5);
    assert.equal((await find(anna, before.uid))?.dueMs, after.dueMs);
  });

  test('a list Radicale refuses to show is an error, not an empty list', async () => {
    const file = path.join(radicale.dir, 'users');
    const accounts = fs.readFileSync(file, 'utf8');
    const { home } = davAuth('ben@demo.test');
    const login = /\/(u\d+)\/$/.exec(home)![1]!;
    fs.writeFileSync(file, accounts.replace(new RegExp(`^${login}:.*$`, 'm'), `${login}:changed-elsewhere`));
    try {
      const res = await ben.get('/api/tasks');
      assert.deepEqual([res.status, res.body.error], [503, CALDAV_DOWN]);
    } finally {
      fs.writeFileSync(file, accounts);
    }
    assert.ok((await tasks(ben)).length > 0);
  });

  test('list names and uids that could leave the collection are refused', async () => {
    for (const path of ['/api/tasks/..%2F..%2Fu1/x', '/api/tasks/aufgaben/.x', '/api/tasks/.Radicale.props/x', '/api/tasks/aufgaben/a%2Fb']) {
      const res = await anna.request('PATCH', path, { title: 'x' });
      assert.deepEqual([res.status, res.body.error], [400, BAD_NAME], path);
    }
    assert.equal((await anna.get('/api/tasks?list=..%2Fu1')).status, 400);
  });

  test('interop: a task made here is found by a plain REPORT on the list, and a VTODO put straight into Radicale shows here', async () => {
    const t = await create(anna, { title: 'Kaffee bestellen', due: '2031-03-01', allDay: true });
    const { home, authorization } = davAuth('anna@demo.test');
    const report = await fetch(`${home}aufgaben/`, {
      method: 'REPORT',
      headers: { authorization, depth: '1', 'content-type': 'application/xml; charset=utf-8' },
      body: `<?xml version="1.0" encoding="utf-8"?>
<C:calendar-query xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
  <D:prop><C:calendar-data/></D:prop>
  <C:filter><C:comp-filter name="VCALENDAR"><C:comp-filter name="VTODO"/></C:comp-filter></C:filter>
</C:calendar-query>`,
    });
    assert.equal(report.status, 207);
    const xml = await report.text();
    assert.match(xml, new RegExp(`UID:${t.uid}`));
    assert.match(xml, /SUMMARY:Kaffee bestellen/);
    assert.match(xml, /DUE;VALUE=DATE:20310301/);

    const ics = [
      'BEGIN:VCALENDAR',
      'VERSION:2.0',
      'PRODID:-//Other Client//EN',
      'BEGIN:VTODO',
      'UID:from-another-client-1',
      'DTSTAMP:20260101T090000Z',
      'SUMMARY:Drucker reparieren',
      'DESCRIPTION:Papierstau',
      'DUE;VALUE=DATE:20310402',
      'URL:https://tickets.example.org/42',
      'STATUS:NEEDS-ACTION',
      'END:VTODO',
      'END:VCALENDAR',
      '',
    ].join('\r\n');
    const put = await fetch(`${home}aufgaben/other-name.ics`, { method: 'PUT', headers: { authorization, 'content-type': 'text/calendar' }, body: ics });
    assert.equal(put.status, 201);
    const seen = await find(anna, 'from-another-client-1');
    assert.deepEqual(
      [seen?.title, seen?.notes, seen?.allDay, seen?.dueMs, seen?.sourceUrl],
      ['Drucker reparieren', 'Papierstau', true, localMidnight(2031, 4, 2), 'https://tickets.example.org/42'],
    );
    // Changed here, it stays the same object over there.
    await ok(anna, 'POST', '/api/tasks/aufgaben/from-another-client-1/complete', {});
    const after = await (await fetch(`${home}aufgaben/other-name.ics`, { headers: { authorization } })).text();
    assert.match(after, /STATUS:COMPLETED/);
    assert.match(after, /COMPLETED:\d{8}T\d{6}Z/);

    // One account reaches only its own collections.
    assert.equal((await fetch(`${davAuth('ben@demo.test').home}aufgaben/`, { method: 'PROPFIND', headers: { authorization, depth: '0' } })).status, 403);
  });
});

test('without a calendar server the task routes answer 503', async () => {
  const bare = await startService({ caldav: null });
  try {
    const res = await (await new Browser(bare.base).login('anna@demo.test')).get('/api/tasks');
    assert.deepEqual([res.status, res.body.error], [503, CALDAV_DOWN]);
  } finally {
    await bare.close();
  }
});
