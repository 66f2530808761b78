import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import axe from 'axe-core';
import { describe, expect, it, vi } from 'vitest';
import { readJson, writeJson } from '../../core/storage';
import { ForwardSettings } from './ForwardSettings';
import { PRESETS_KEY, type ForwardPreset } from './local-settings';
import { createReachability } from './reachability';
import { fakeRoutingApi, type ReadAnswers } from './testing/fake-routing-api';

// axe's first run in jsdom takes seconds on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

const RELAY_WARNING =
  'Achtung: Solange „Orvo Relay auf dem Handy" an ist, braucht die App rund 5 Sekunden zum Aufwachen — unter 15 Sekunden klingelt es dort kaum noch mit. Für den Parallelruf über Mobilfunk gilt dasselbe (er startet bewusst ein paar Sekunden später, damit das Tischtelefon zuerst klingelt).';
const BOB_FAILED = 'Diese Funktion ist zurzeit nicht erreichbar — bitte später erneut versuchen.';

function settingsApi(ring: unknown = { seconds: null, default_seconds: 20, min: 5, max: 60 }, bob: unknown = { enabled: false }) {
  return {
    ringtimeGet: vi.fn(async () => {
      if (ring instanceof Error) throw ring;
      return ring as never;
    }),
    ringtimeSet: vi.fn(async (_s: number) => ({})),
    ringtimeClear: vi.fn(async () => ({})),
    bobGet: vi.fn(async () => {
      if (bob instanceof Error) throw bob;
      return bob as never;
    }),
    bobSet: vi.fn(async (_on: boolean) => ({})),
  };
}

async function setup(reads: ReadAnswers = {}, api = settingsApi()) {
  const fake = fakeRoutingApi(reads, { autoSettle: true });
  const reach = createReachability({ api: fake.api, now: () => 7 });
  await reach.refresh();
  const view = render(<ForwardSettings reach={reach} api={api} now={() => 42} />);
  return { ...fake, ...view, reach, api };
}

const ringField = () => screen.getByRole('spinbutton', { name: 'Klingeldauer' }) as HTMLInputElement;

describe('templates', () => {
  it('creates a template from a colleague and from an external number, then orders them', async () => {
    const { reach, container } = await setup();
    screen.getByText('Noch nichts angelegt.');
    const add = screen.getByRole('button', { name: 'Anlegen' }) as HTMLButtonElement;
    expect(add.disabled).toBe(true);
    const target = screen.getByRole('combobox', { name: 'Ziel' }) as HTMLSelectElement;
    expect([...target.querySelectorAll('optgroup')].map((g) => g.label)).toEqual(['Kollegen', 'Rufgruppen']);
    fireEvent.change(target, { target: { value: '202' } });
    fireEvent.change(screen.getByRole('combobox', { name: 'Art' }), { target: { value: 'busy' } });
    fireEvent.click(add);
    fireEvent.input(screen.getByRole('textbox', { name: 'Name' }), { target: { value: 'Handy' } });
    fireEvent.change(target, { target: { value: '__external' } });
    const number = screen.getByRole('textbox', { name: 'Externe Rufnummer' }) as HTMLInputElement;
    expect(number.placeholder).toMatch(/^00\d+$/);
    fireEvent.input(number, { target: { value: ' 00491701234 ' } });
    fireEvent.submit(number.form!); // Enter in the field
    const stored: ForwardPreset[] = [
      { id: 'p42', label: 'Ben Krause', type: 'busy', target: '202' },
      { id: 'p43', label: 'Handy', type: 'busy', target: '00491701234' },
    ];
    expect(readJson(PRESETS_KEY)).toEqual(stored);
    expect(screen.getByText('Bei besetzt → Ben Krause')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Nach oben: Ben Krause' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Nach unten: Ben Krause' }));
    expect(reach.state.get().presets.map((p) => p.label)).toEqual(['Handy', 'Ben Krause']);
    const result = await axe.run(container, { rules: { 'color-contrast': { enabled: false } } });
    expect(result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => v.id)).toEqual([]);
  });

  it('deleting the active template clears its forwarding on the service', async () => {
    writeJson(PRESETS_KEY, [{ id: 'a', label: 'Mittag', type: 'always', target: '201' }]);
    const { writes } = await setup({ always: { target: '201' } });
    fireEvent.click(screen.getByRole('button', { name: 'Löschen: Mittag' }));
    await waitFor(() => screen.getByText('Noch nichts angelegt.'));
    expect(writes.map((w) => [w.op, w.args])).toEqual([['fwdClear', ['always']]]);
  });
});

describe('ring time', () => {
  it.each([
    ['10 s with the relay on warns', { enabled: true }, '10', true],
    ['15 s with the relay on does not', { enabled: true }, '15', false],
    ['10 s with the relay off does not', { enabled: false }, '10', false],
  ])('%s', async (_n, pr, typed, warns) => {
    await setup({ pr });
    fireEvent.input(await waitFor(ringField), { target: { value: typed } });
    expect(screen.queryByText(RELAY_WARNING) !== null).toBe(warns);
  });

  it('saves the typed value, an empty field and "Standard" return to the default', async () => {
    const { api } = await setup();
    const field = await waitFor(ringField);
    expect([field.min, field.max, field.placeholder]).toEqual(['5', '60', '20']);
    screen.getByText('Es gilt der Standard der Anlage: 20 Sekunden. Erlaubt sind 5–60 Sekunden. Gilt für alle deine Geräte.');
    expect(screen.queryByRole('button', { name: 'Standard' })).toBeNull();
    fireEvent.input(field, { target: { value: '30' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await waitFor(() => screen.getByText(/^Dein eigener Wert: 30 Sekunden\. „Standard" setzt ihn auf den Wert der Anlage \(20 s\) zurück\./));
    expect(api.ringtimeSet).toHaveBeenCalledWith(30);
    fireEvent.click(screen.getByRole('button', { name: 'Standard' }));
    await waitFor(() => expect(ringField().value).toBe(''));
    fireEvent.click(screen.getByRole('button', { name: 'Speichern' }));
    await waitFor(() => expect(api.ringtimeClear).toHaveBeenCalledTimes(2));
  });

  it('a failed save leaves the field as typed', async () => {
    const api = settingsApi({ seconds: 25 });
    api.ringtimeSet.mockRejectedValueOnce(new Error('400'));
    await setup({}, api);
    const field = await waitFor(ringField);
    expect(field.placeholder).toBe('25'); // the defaults fill what the service left out
    fireEvent.input(field, { target: { value: '200' } });
    fireEvent.click(screen.getByRole('button', { name: 'Speichern' }));
    await waitFor(() => expect(api.ringtimeSet).toHaveBeenCalledWith(200));
    expect(ringField().value).toBe('200');
    screen.getByText(/^Dein eigener Wert: 25 Sekunden/);
  });

  it('says when it could not be loaded', async () => {
    await setup({}, settingsApi(new Error('down')));
    await waitFor(() => screen.getByText('Konnte die Klingeldauer nicht laden (Backend/Nebenstelle prüfen).'));
  });
});

describe('busy-on-busy', () => {
  const box = () => screen.getByRole('checkbox', { name: 'Bei laufendem Gespräch: besetzt melden statt anklopfen' }) as HTMLInputElement;

  it('a failed switch puts the value back and warns', async () => {
    const api = settingsApi(undefined, { enabled: false });
    api.bobSet.mockRejectedValueOnce(new Error('503'));
    await setup({}, api);
    await waitFor(() => expect(box().disabled).toBe(false));
    fireEvent.click(box());
    await waitFor(() => screen.getByText(BOB_FAILED));
    expect([box().checked, api.bobSet.mock.calls]).toEqual([false, [[true]]]);
    fireEvent.click(box());
    await waitFor(() => expect(screen.queryByText(BOB_FAILED)).toBeNull());
    expect(box().checked).toBe(true);
  });

  it('stays disabled with the warning when it could not be loaded', async () => {
    await setup({}, settingsApi(undefined, new Error('down')));
    await waitFor(() => screen.getByText(BOB_FAILED));
    expect(box().disabled).toBe(true);
  });
});
