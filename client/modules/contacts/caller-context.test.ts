import { describe, expect, it, vi } from 'vitest';
import type { CallerContext } from './api';
import { createCallerContextLoader, rememberDossierToOpen, takeDossierToOpen } from './caller-context';
import { ageText, callWhen, dossierHead, durationText, openItemText, summaryModel } from './caller-dossier';

describe('loadCallerContext', () => {
  function setup() {
    let clock = 0;
    const pending: ((v: CallerContext) => void)[] = [];
    const fetchContext = vi.fn((_phone: string) => new Promise<CallerContext>((r) => pending.push(r)));
    const loader = createCallerContextLoader(fetchContext, () => clock);
    return {
      loader,
      fetchContext,
      answer: (v: CallerContext = {}) => pending.shift()!(v),
      answerAt: (i: number, v: CallerContext) => pending[i]!(v),
      advance: (ms: number) => (clock += ms),
    };
  }

  it('shares the request under way and answers from the cache for 120 s', async () => {
    const t = setup();
    const a = t.loader.load(' 0681 123 ');
    const b = t.loader.load('0681 123');
    expect(t.fetchContext).toHaveBeenCalledTimes(1);
    expect(t.fetchContext).toHaveBeenCalledWith('0681 123');
    t.answer({ hub: [] });
    expect(await a).toBe(await b);
    t.advance(119_999);
    expect(await t.loader.load('0681 123')).toBe(await a);
    expect(t.fetchContext).toHaveBeenCalledTimes(1);
    t.advance(1);
    const c = t.loader.load('0681 123');
    expect(t.fetchContext).toHaveBeenCalledTimes(2);
    t.answer({});
    await c;
  });

  it('"Neu laden" asks the service even with a fresh answer or a request under way', async () => {
    const t = setup();
    const first = t.loader.load('0681 123');
    t.loader.load('0681 123', true).catch(() => undefined);
    expect(t.fetchContext).toHaveBeenCalledTimes(2);
    t.answer({});
    await first;
    t.answer({ hub: [] });
    void t.loader.load('0681 123', true);
    expect(t.fetchContext).toHaveBeenCalledTimes(3);
  });

  it('keeps the answer of the newest request when an older one answers later', async () => {
    const t = setup();
    const older = t.loader.load('0681 123');
    const newer = t.loader.load('0681 123', true);
    const fresh = { hub: [{ id: 2 }] };
    const stale = { hub: [{ id: 1 }] };
    t.answerAt(1, fresh);
    await newer;
    t.answerAt(0, stale);
    await older;
    expect(await t.loader.load('0681 123')).toBe(fresh);
    expect(t.fetchContext).toHaveBeenCalledTimes(2);
  });

  it('fails with "keine Nummer" for an empty number and does not cache a failure', async () => {
    const fetchContext = vi.fn().mockRejectedValueOnce(new Error('Dienst nicht erreichbar')).mockResolvedValue({ hub: [] });
    const loader = createCallerContextLoader(fetchContext);
    await expect(loader.load('  ')).rejects.toThrow('keine Nummer');
    await expect(loader.load('0681')).rejects.toThrow('Dienst nicht erreichbar');
    await expect(loader.load('0681')).resolves.toEqual({ hub: [] });
    expect(fetchContext).toHaveBeenCalledTimes(2);
  });
});

describe('the remembered dossier for the large window', () => {
  it('opens once for the remembered number only', () => {
    rememberDossierToOpen('0681 123');
    expect(takeDossierToOpen('0681 999')).toBe(false);
    expect(takeDossierToOpen('0681 123')).toBe(true);
    expect(takeDossierToOpen('0681 123')).toBe(false);
  });
});

const NOW = Date.parse('2026-05-20T10:00:00Z');
const FULL: CallerContext = {
  hub: [{ id: 1, display_name: 'Anna Becker', organization_name: 'Becker Bau', roles: [{ role: 'Einkauf' }, { role: 'Kunde' }] }, { id: 2, roles: [{ role: 'Technik' }] }],
  brenna: { available: true, match: { primary: { firma: 'Becker Bau GmbH', kategorie: 'Kunde' }, context: { auftraege_gesamt: 1, projekte: [{ id: 1 }, { id: 2 }] } } },
  history: {
    stats: { total: 12, open_items: 2, first_at: '2024-12-31 23:30:00' },
    calls: [
      { started_at: '2026-05-01 09:00:00', summary: 'älter' },
      { started_at: '2026-05-18 09:00:00', answered_by: { ext: '101' }, summary: 'Angebot nachgefasst' },
    ],
  },
};

describe('CallerContextSummary model', () => {
  it('shows everything in "voll" in its order', () => {
    expect(summaryModel(FULL, 'voll', { now: NOW })).toEqual({
      company: 'Becker Bau',
      chips: [
        { text: 'Kunde', brenna: true },
        { text: 'Einkauf', brenna: false },
        { text: 'Technik', brenna: false },
      ],
      facts: '1 Auftrag · 2 Projekte · 12 Gespräche · seit 01.2025',
      last: 'Zuletzt vor 2 Tagen · 101',
      openPoints: '2 offene Punkte aus früheren Gesprächen',
      quote: 'Angebot nachgefasst',
      action: 'Akte öffnen',
    });
  });

  it('keeps "kurz" short and hides the quote while ringing', () => {
    expect(summaryModel(FULL, 'kurz', { now: NOW })).toMatchObject({
      chips: [{ text: 'Kunde', brenna: true }],
      facts: '1 Auftrag · 2 Projekte · 12 Gespräche',
      last: '',
      quote: '',
      action: 'Im großen Fenster öffnen',
    });
    expect(summaryModel(FULL, 'voll', { now: NOW, ringing: true })?.quote).toBe('');
  });

  it('shows nothing for a caller the service knows nothing about', () => {
    const bare: CallerContext = { hub: [], brenna: { available: false }, history: { stats: { total: 0 }, calls: [] } };
    expect(summaryModel(bare, 'voll', { now: NOW })).toBeNull();
    expect(summaryModel({ history: { stats: { total: 1 } } }, 'kurz')?.facts).toBe('1 Gespräch');
    expect(summaryModel({ brenna: { match: { primary: { firma: 'Nur Brenna' } } } }, 'kurz')?.company).toBe('Nur Brenna');
  });

  it.each([
    [-1, 'heute'],
    [0, 'heute'],
    [1, 'gestern'],
    [6, 'vor 6 Tagen'],
    [7, 'letzte Woche'],
    [13, 'letzte Woche'],
    [14, 'vor 2 Wochen'],
    [59, 'vor 8 Wochen'],
    [60, 'vor 2 Monaten'],
    [400, 'vor 13 Monaten'],
  ])('%i days ago is %j', (days, want) => {
    expect(ageText(days)).toBe(want);
  });
});

describe('dossier drawer texts', () => {
  it('names the caller from the company contacts, the job system, the call, else "Unbekannter Anrufer"', () => {
    expect(dossierHead(FULL, { name: 'x', number: '0681 1' })).toMatchObject({ name: 'Anna Becker', initials: 'AN', sub: 'Becker Bau · 0681 1' });
    expect(dossierHead({ brenna: { match: { primary: { fullname: 'Jo Brenner' } } } }, { name: 'x' }).name).toBe('Jo Brenner');
    expect(dossierHead(null, { name: 'Vom Anruf', number: '' })).toMatchObject({ name: 'Vom Anruf', sub: '' });
    expect(dossierHead({}, { number: '0681' })).toMatchObject({ name: 'Unbekannter Anrufer', sub: '0681' });
  });

  it.each([
    [59, '59 s'],
    [60, '1:00 min'],
    [605, '10:05 min'],
    [null, ''],
  ])('duration %j is %j', (s, want) => {
    expect(durationText(s)).toBe(want);
  });

  it('writes a call of today with "heute" and others with the date, in Berlin time', () => {
    const now = new Date('2026-05-04T21:00:00Z'); // 23:00 in Berlin
    expect(callWhen('2026-05-04 08:00:00', now)).toBe('heute 10:00');
    expect(callWhen('2026-05-03 21:59:00', now)).toBe('03.05.26 23:59');
    expect(callWhen('2026-05-03 22:00:00', now)).toBe('heute 00:00');
  });

  it('writes open items with their owner and due date', () => {
    expect(openItemText({ title: 'Angebot schicken', owner: 'wir', due: '2026-05-10 22:30:00' })).toBe('Angebot schicken · Wir · fällig 11.05.2026');
    expect(openItemText({ title: 'Pläne senden', owner: 'kunde', due: '2026-05-12' })).toBe('Pläne senden · Kunde · fällig 12.05.2026');
    expect(openItemText({ title: 'Rückruf', owner: 'kunde' })).toBe('Rückruf · Kunde');
  });
});
