import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import vm from 'node:vm';
import Fastify from 'fastify';
import { buildWidget } from '../scripts/build-widget.mjs';
import { calendarWidgetRoutes, WIDGET_MISSING } from '../src/calendar-widget.ts';
import { eventsUrl, eventUrl, formBody, formDates, seriesBody, toEntries, when, type EntryForm } from '../widget/contract.ts';
import { Browser, startService, type Running } from './helpers.ts';

describe('the widget script route', () => {
  let svc: Running;
  before(async () => {
    await buildWidget();
    svc = await startService();
  });
  after(() => svc.close());

  test('needs a session, is JavaScript that defines OrvoCal.mount, and is revalidated by its ETag', async () => {
    const stranger = await new Browser(svc.base).get('/api/calendar/orvocal.js');
    assert.equal(stranger.status, 401);

    const anna = await new Browser(svc.base).login('anna@demo.test');
    const res = await anna.get('/api/calendar/orvocal.js');
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('content-type'), 'text/javascript; charset=utf-8');
    assert.equal(res.headers.get('cache-control'), 'private, no-cache');
    const page: { window?: unknown; OrvoCal?: { mount?: unknown } } = {};
    page.window = page;
    vm.runInNewContext(res.text, page);
    assert.equal(typeof page.OrvoCal?.mount, 'function');

    const etag = res.headers.get('etag');
    assert.ok(etag);
    const again = await anna.request('GET', '/api/calendar/orvocal.js', undefined, { 'if-none-match': etag });
    assert.equal(again.status, 304);
    assert.equal(again.text, '');
  });

  test('an unbuilt widget is a 503 that says how to build it, and a rebuild is served at once', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orvocal-'));
    const file = path.join(dir, 'orvocal.js');
    const app = Fastify();
    calendarWidgetRoutes(app, file);
    try {
      const missing = await app.inject('/api/calendar/orvocal.js');
      assert.equal(missing.statusCode, 503);
      assert.equal(missing.json().message, WIDGET_MISSING);
      fs.writeFileSync(file, 'window.OrvoCal = 1;');
      assert.equal((await app.inject('/api/calendar/orvocal.js')).body, 'window.OrvoCal = 1;');
      fs.writeFileSync(file, 'window.OrvoCal = 22;');
      assert.equal((await app.inject('/api/calendar/orvocal.js')).body, 'window.OrvoCal = 22;');
    } finally {
      await app.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('the widget requests', () => {
  const zone = process.env['TZ'];
  before(() => {
    process.env['TZ'] = 'Europe/Berlin';
  });
  after(() => {
    if (zone === undefined) delete process.env['TZ'];
    else process.env['TZ'] = zone;
  });

  test('ask for the own calendar with birthdays, or a colleague by address', () => {
    const from = '2026-12-13T23:00:00.000Z';
    const to = '2026-12-20T23:00:00.000Z';
    const q = 'from=2026-12-13T23%3A00%3A00.000Z&to=2026-12-20T23%3A00%3A00.000Z';
    assert.equal(eventsUrl({ apiBase: '', birthdays: true }, from, to), `/api/calendar/events?${q}&birthdays=1`);
    assert.equal(eventsUrl({ apiBase: 'https://hub.test', email: 'ben@demo.test', birthdays: true }, from, to), `https://hub.test/api/calendar/events?${q}&email=ben%40demo.test`);
    assert.equal(eventsUrl({}, from, to), `/api/calendar/events?${q}`);
    assert.equal(eventUrl({ email: 'ben@demo.test' }, 'a/b c'), '/api/calendar/events/a%2Fb%20c');
    assert.equal(eventUrl({ email: 'ben@demo.test' }, 'x', true), '/api/calendar/events/x?email=ben%40demo.test');
    assert.equal(eventUrl({}, 'x', true), '/api/calendar/events/x');
  });

  test('entries: birthdays read-only, series not draggable, the link kept out of the click target, malformed ones dropped', () => {
    const entries = toEntries({
      events: [
        { uid: 'e1', title: 'Team', start: '2026-12-17T09:00:00Z', end: '2026-12-17T10:00:00Z', allDay: false, url: 'https://x.test', calendar: 'anna@demo.test', kind: 'event' },
        { uid: 'bd-1', title: '🎂 Nora', start: '2026-12-18', end: '2026-12-19', allDay: true, kind: 'birthday', readOnly: true },
        { uid: 'e2', title: 'Locked', start: '2026-12-18', allDay: true, readOnly: true },
        { uid: 'weekly', title: 'Jour fixe', start: '2026-12-14T09:00:00Z', end: '2026-12-14T10:00:00Z' },
        { uid: 'weekly', title: 'Jour fixe', start: '2026-12-21T09:00:00Z', end: '2026-12-21T10:00:00Z' },
        { uid: 'monthly', title: 'Abschluss', start: '2026-12-30T09:00:00Z', end: '2026-12-30T10:00:00Z', recurring: true },
        { title: 'no uid', start: '2026-12-18' },
        { uid: 'e3', title: 'no start' },
        null,
      ],
    });
    assert.deepEqual(
      entries.map((e) => [e.id, e.allDay, e.editable, e.extendedProps.kind, e.extendedProps.series, e.end ?? null, (e as { url?: string }).url ?? null, e.extendedProps.url]),
      [
        ['e1', false, true, 'event', false, '2026-12-17T10:00:00Z', null, 'https://x.test'],
        ['bd-1', true, false, 'birthday', false, '2026-12-19', null, ''],
        ['e2', true, false, 'event', false, null, null, ''],
        ['weekly', false, false, 'event', true, '2026-12-14T10:00:00Z', null, ''],
        ['weekly', false, false, 'event', true, '2026-12-21T10:00:00Z', null, ''],
        ['monthly', false, false, 'event', true, '2026-12-30T10:00:00Z', null, ''],
      ],
    );
    assert.deepEqual(toEntries({ error: 'x' }), []);
  });

  test('moves: all-day entries as days with the end exclusive, timed ones as UTC', () => {
    assert.deepEqual(when(new Date(2026, 11, 17), new Date(2026, 11, 19), true), { start: '2026-12-17', end: '2026-12-19', allDay: true });
    assert.deepEqual(when(new Date(2026, 11, 17, 9, 30), new Date(2026, 11, 17, 10, 0), false), {
      start: '2026-12-17T08:30:00.000Z',
      end: '2026-12-17T09:00:00.000Z',
      allDay: false,
    });
  });

  test('the dialog: its date fields, and the bodies it sends or the reason it refuses', () => {
    // The dialog shows an all-day end inclusive; the component and the service count it exclusive.
    assert.deepEqual(formDates(new Date(2026, 11, 17), new Date(2026, 11, 19), true), { start: '2026-12-17', end: '2026-12-18' });
    assert.deepEqual(formDates(new Date(2026, 11, 17, 9, 5), null, false), { start: '2026-12-17T09:05', end: '' });

    const f = (p: Partial<EntryForm>): EntryForm => ({ title: ' Team ', allDay: false, start: '2026-12-17T09:00', end: '2026-12-17T10:30', location: ' Raum 2 ', description: '', ...p });
    const cases: [string, EntryForm, string | undefined, Record<string, unknown> | string][] = [
      ['timed, own calendar', f({}), undefined, { title: 'Team', start: '2026-12-17T08:00:00.000Z', end: '2026-12-17T09:30:00.000Z', allDay: false, location: 'Raum 2', description: '' }],
      ['all-day over two days, for a colleague', f({ allDay: true, start: '2026-12-17', end: '2026-12-18' }), 'ben@demo.test',
        { title: 'Team', start: '2026-12-17', end: '2026-12-19', allDay: true, location: 'Raum 2', description: '', email: 'ben@demo.test' }],
      ['no end: the service picks the length', f({ end: '' }), undefined, { title: 'Team', start: '2026-12-17T08:00:00.000Z', allDay: false, location: 'Raum 2', description: '' }],
      ['blank title', f({ title: '  ' }), undefined, 'Bitte einen Titel eingeben.'],
      ['no start', f({ start: '' }), undefined, 'Bitte einen gültigen Beginn eingeben.'],
      ['31 February', f({ allDay: true, start: '2026-02-31', end: '' }), undefined, 'Bitte einen gültigen Beginn eingeben.'],
      ['unreadable end', f({ end: '17.12.2026' }), undefined, 'Bitte ein gültiges Ende eingeben.'],
      ['end before start', f({ end: '2026-12-17T08:00' }), undefined, 'Das Ende liegt vor dem Beginn.'],
      ['end at the start', f({ end: '2026-12-17T09:00' }), undefined, 'Das Ende liegt vor dem Beginn.'],
      ['all-day end the day before', f({ allDay: true, start: '2026-12-17', end: '2026-12-16' }), undefined, 'Das Ende liegt vor dem Beginn.'],
    ];
    for (const [name, form, email, want] of cases) {
      if (typeof want === 'string') assert.throws(() => formBody(form, email), { message: want }, name);
      else assert.deepEqual(formBody(form, email), want, name);
    }
    // A series keeps its dates: only its texts are sent.
    assert.deepEqual(seriesBody(f({ start: '', end: 'x' }), 'ben@demo.test'), { title: 'Team', location: 'Raum 2', description: '', email: 'ben@demo.test' });
    assert.throws(() => seriesBody(f({ title: ' ' }), undefined), { message: 'Bitte einen Titel eingeben.' });
  });
});
