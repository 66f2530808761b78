import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { birthdayEntries, END_BEFORE_START, PERSON_UNKNOWN, TITLE_MISSING, type CalendarEvent as Entry } from '../src/calendar.ts';
import { Browser, signInDemoUsers, type Running } from './helpers.ts';
import { startWithRadicale, type Radicale } from './radicale-run.ts';

let svc: Running;
let radicale: Radicale;
let stop: () => Promise<void>;
let anna: Browser, ben: Browser, clara: Browser;
before(async () => {
  ({ svc, radicale, stop } = await startWithRadicale());
  ({ anna, ben, clara } = await signInDemoUsers(svc.base));
});
after(() => stop());

const DAY = 86_400_000;
const ymd = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
const midnight = (days = 0) => {
  const d = new Date();
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + days);
};

const events = async (b: Browser, from: Date | string, to: Date | string, extra = '') => {
  const iso = (x: Date | string) => encodeURIComponent(typeof x === 'string' ? x : x.toISOString());
  const res = await b.get(`/api/calendar/events?from=${iso(from)}&to=${iso(to)}${extra}`);
  assert.equal(res.status, 200, res.text);
  return res.body.events as Entry[];
};
const create = async (b: Browser, body: Record<string, unknown>) => {
  const res = await b.post('/api/calendar/events', body);
  assert.equal(res.status, 201, res.text);
  return res.body as Entry;
};

describe('calendars in Radicale', () => {
  test("the demo's events in a range: a weekly meeting unfolded per week, a two-day fair with its exclusive end; Ben's calendar is his own", async () => {
    const list = await events(anna, midnight(0), midnight(21));
    const team = list.filter((e) => e.title === 'Teambesprechung');
    assert.equal(team.length, 3);
    assert.deepEqual(
      team.map((e) => Date.parse(e.end) - Date.parse(e.start)),
      [3_600_000, 3_600_000, 3_600_000],
    );
    assert.deepEqual(new Set(team.map((e) => e.uid)).size, 1);
    // Each occurrence says it belongs to a series, also when a range holds only one of them.
    assert.ok(team.every((e) => e.recurring === true));
    assert.equal(list.find((e) => e.title === 'Messe Hamburg')?.recurring, undefined);
    assert.equal(Date.parse(team[1]!.start) - Date.parse(team[0]!.start), 7 * DAY + (new Date(team[1]!.start).getTimezoneOffset() - new Date(team[0]!.start).getTimezoneOffset()) * 60_000);
    const messe = list.find((e) => e.title === 'Messe Hamburg')!;
    assert.deepEqual([messe.allDay, messe.start, messe.end, messe.location], [true, ymd(midnight(5)), ymd(midnight(7)), 'Messehallen']);
    assert.ok(list.every((e) => e.calendar === 'anna@demo.test' && e.kind === 'event'));
    // Sorted by start.
    assert.deepEqual(
      list.map((e) => e.title).slice(0, 2),
      ['Teambesprechung', 'Kundentermin Schneider Haustechnik'],
    );
    assert.deepEqual(
      (await events(ben, midnight(0), midnight(7))).map((e) => e.title),
      ['Zahnarzt'],
    );
    // A range that ends before the fair leaves it out.
    assert.ok(!(await events(anna, midnight(0), midnight(5))).some((e) => e.title === 'Messe Hamburg'));
  });

  test('creating: a timed event lasts an hour and an all-day one a day unless an end is given; the title must not be blank, the end must follow the start', async () => {
    const timed = await create(anna, { title: ' Rückruf ', start: '2031-06-10T08:00:00.000Z', description: 'Preisliste', url: 'https://example.org/x' });
    assert.deepEqual(
      [timed.title, timed.start, timed.end, timed.allDay, timed.description, timed.url, timed.calendar, timed.kind],
      ['Rückruf', '2031-06-10T08:00:00.000Z', '2031-06-10T09:00:00.000Z', false, 'Preisliste', 'https://example.org/x', 'anna@demo.test', 'event'],
    );
    const allDay = await create(anna, { title: 'Betriebsausflug', start: '2031-06-12', allDay: true });
    assert.deepEqual([allDay.start, allDay.end, allDay.allDay], ['2031-06-12', '2031-06-13', true]);
    const long = await create(anna, { title: 'Urlaub', start: '2031-06-20', end: '2031-06-27' });
    assert.deepEqual([long.allDay, long.end], [true, '2031-06-27']);
    assert.deepEqual(
      (await events(anna, '2031-06-01T00:00:00Z', '2031-07-01T00:00:00Z')).map((e) => e.uid).filter((uid) => !uid.startsWith('demo-')),
      [timed.uid, allDay.uid, long.uid],
    );
    const cases: [Record<string, unknown>, string][] = [
      [{ title: '  ', start: '2031-06-10T08:00:00Z' }, TITLE_MISSING],
      [{ title: 'x', start: '2031-06-10T08:00:00Z', end: '2031-06-10T07:00:00Z' }, END_BEFORE_START],
      [{ title: 'x', start: 'morgen' }, 'Ungültige Zeitangabe.'],
    ];
    for (const [body, error] of cases) {
      const res = await anna.post('/api/calendar/events', body);
      assert.deepEqual([res.status, res.body.error], [400, error], JSON.stringify(body));
    }
  });

  test("changing moves an event with its length, deleting removes it; unknown uids are 404; a colleague's calendar is written by address", async () => {
    const e = await create(anna, { title: 'Abstimmung', start: '2031-07-01T08:00:00.000Z', end: '2031-07-01T08:30:00.000Z' });
    let res = await anna.request('PATCH', `/api/calendar/events/${e.uid}`, { start: '2031-07-02T12:00:00.000Z', location: 'Raum Alster' });
    assert.equal(res.status, 200, res.text);
    assert.deepEqual([res.body.start, res.body.end, res.body.location, res.body.title], ['2031-07-02T12:00:00.000Z', '2031-07-02T12:30:00.000Z', 'Raum Alster', 'Abstimmung']);
    res = await anna.request('PATCH', `/api/calendar/events/${e.uid}`, { allDay: true });
    assert.deepEqual([res.body.allDay, res.body.start, res.body.end], [true, ymd(new Date('2031-07-02T12:00:00Z')), ymd(new Date(Date.parse('2031-07-02T12:00:00Z') + DAY))]);
    assert.equal((await anna.request('DELETE', `/api/calendar/events/${e.uid}`)).status, 204);
    assert.equal((await anna.request('DELETE', `/api/calendar/events/${e.uid}`)).status, 404);
    assert.equal((await anna.request('PATCH', '/api/calendar/events/nope', { title: 'x' })).status, 404);
    assert.equal((await anna.request('PATCH', '/api/calendar/events/.hidden', { title: 'x' })).status, 404);

    const forBen = await create(anna, { title: 'Einarbeitung', start: '2031-07-03T07:00:00Z', email: 'Ben@demo.test' });
    assert.equal(forBen.calendar, 'ben@demo.test');
    assert.deepEqual(
      (await events(ben, '2031-07-01T00:00:00Z', '2031-08-01T00:00:00Z')).map((x) => x.title),
      ['Einarbeitung'],
    );
    assert.deepEqual(
      (await events(anna, '2031-07-01T00:00:00Z', '2031-08-01T00:00:00Z', '&email=ben%40demo.test')).map((x) => [x.title, x.calendar]),
      [['Einarbeitung', 'ben@demo.test']],
    );
    res = await anna.request('PATCH', `/api/calendar/events/${forBen.uid}`, { title: 'Einarbeitung Lager', email: 'ben@demo.test' });
    assert.equal(res.body.title, 'Einarbeitung Lager');
    assert.equal((await anna.request('DELETE', `/api/calendar/events/${forBen.uid}?email=ben%40demo.test`)).status, 204);
    assert.deepEqual(await events(ben, '2031-07-01T00:00:00Z', '2031-08-01T00:00:00Z'), []);
  });

  test("birthdays of the company's contacts join the own calendar read-only, for each year of the range", async () => {
    for (const [name, birthday] of [
      ['Greta Geburtstag', '1975-12-30'],
      ['Ohne Jahr', '1990-01-02'],
    ]) {
      const res = await anna.post('/api/contacts', { display_name: name, birthday });
      assert.equal(res.status, 200, res.text);
    }
    // Address cards may know the day without the year.
    svc.db.prepare("UPDATE contacts SET birthday = '--01-02' WHERE display_name = 'Ohne Jahr'").run();
    const list = await events(anna, '2030-12-01T00:00:00', '2031-02-01T00:00:00', '&birthdays=1');
    const birthdays = list.filter((e) => e.kind === 'birthday');
    assert.deepEqual(
      birthdays.map((e) => [e.title, e.start, e.end, e.allDay, e.readOnly, e.calendar]),
      [
        ['🎂 Greta Geburtstag', '2030-12-30', '2030-12-31', true, true, 'anna@demo.test'],
        ['🎂 Ohne Jahr', '2031-01-02', '2031-01-03', true, true, 'anna@demo.test'],
      ],
    );
    // Not without asking, and not to another company.
    assert.ok(!(await events(anna, '2030-12-01T00:00:00', '2031-02-01T00:00:00')).some((e) => e.kind === 'birthday'));
  });

  test('29 February falls on the 28th in other years', () => {
    const at = (s: string) => new Date(s).getTime();
    assert.deepEqual(
      birthdayEntries([{ id: 1, display_name: 'Lea', birthday: '1980-02-29' }], 'a@b', at('2031-01-01T00:00:00'), at('2033-01-01T00:00:00')).map((e) => e.start),
      ['2031-02-28', '2032-02-29'],
    );
  });

  test('an event put into Radicale by another client with a zone name shows at its instant', async () => {
    const row = svc.db.prepare("SELECT a.user_id, a.password FROM caldav_accounts a JOIN users u ON u.id = a.user_id WHERE u.email = 'anna@demo.test'").get() as {
      user_id: number;
      password: string;
    };
    const authorization = `Basic ${Buffer.from(`u${row.user_id}:${row.password}`).toString('base64')}`;
    const ics = [
      'BEGIN:VCALENDAR',
      'VERSION:2.0',
      'PRODID:-//Other Client//EN',
      'BEGIN:VEVENT',
      'UID:other-client-event',
      'DTSTAMP:20310101T000000Z',
      'DTSTART;TZID=Europe/Berlin:20310610T100000',
      'DTEND;TZID=Europe/Berlin:20310610T113000',
      'SUMMARY:Von drüben',
      'END:VEVENT',
      'END:VCALENDAR',
      '',
    ].join('\r\n');
    const put = await fetch(new URL(`u${row.user_id}/kalender/x.ics`, radicale.url), { method: 'PUT', headers: { authorization, 'content-type': 'text/calendar' }, body: ics });
    assert.equal(put.status, 201);
    const seen = (await events(anna, '2031-06-10T00:00:00Z', '2031-06-11T00:00:00Z')).find((e) => e.uid === 'other-client-event');
    assert.deepEqual([seen?.start, seen?.end], ['2031-06-10T08:00:00.000Z', '2031-06-10T09:30:00.000Z']);
  });

  test('a user gets their own CalDAV account for other clients, and it reaches their calendar', async () => {
    const res = await ben.get('/api/calendar/caldav-account');
    assert.equal(res.status, 200, res.text);
    const { home, login, password } = res.body as { home: string; login: string; password: string };
    assert.ok(home.startsWith(radicale.url) && home.endsWith(`/${login}/`), home);
    const authorization = `Basic ${Buffer.from(`${login}:${password}`).toString('base64')}`;
    const ics = await (await fetch(`${home}kalender/demo-event-zahnarzt.ics`, { headers: { authorization } })).text();
    assert.match(ics, /SUMMARY:Zahnarzt/);
    assert.equal((await clara.get('/api/calendar/caldav-account')).status, 403);
  });

  test("colleagues: the own company's people without oneself; other companies' addresses and companies without the module are refused", async () => {
    assert.deepEqual((await anna.get('/api/calendar/colleagues')).body, {
      me: 'anna@demo.test',
      colleagues: [
        { email: 'admin@demo.test', name: 'Alex Admin' },
        { email: 'ben@demo.test', name: 'Ben Brandt' },
      ],
    });
    let res = await anna.get(`/api/calendar/events?from=2031-01-01T00:00:00Z&to=2031-02-01T00:00:00Z&email=clara%40nord.test`);
    assert.deepEqual([res.status, res.body.error], [404, PERSON_UNKNOWN]);
    res = await anna.post('/api/calendar/events', { title: 'x', start: '2031-01-05T10:00:00Z', email: 'clara@nord.test' });
    assert.deepEqual([res.status, res.body.error], [404, PERSON_UNKNOWN]);
    res = await anna.get('/api/calendar/events?from=2031-02-01T00:00:00Z&to=2031-01-01T00:00:00Z');
    assert.equal(res.status, 400);
    for (const [method, path] of [
      ['GET', '/api/calendar/events?from=2031-01-01T00:00:00Z&to=2031-02-01T00:00:00Z'],
      ['GET', '/api/calendar/colleagues'],
      ['POST', '/api/calendar/events'],
      ['PATCH', '/api/calendar/events/demo-event-team'],
      ['DELETE', '/api/calendar/events/demo-event-team'],
    ] as const) {
      res = await clara.request(method, path, method === 'POST' || method === 'PATCH' ? { title: 'x', start: '2031-01-05T10:00:00Z' } : undefined);
      assert.deepEqual([res.status, res.body.error], [403, 'module_not_enabled'], `${method} ${path}`);
    }
  });
});
