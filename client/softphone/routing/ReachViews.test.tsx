import { fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import axe from 'axe-core';
import { describe, expect, it, vi } from 'vitest';
import { readText, writeJson } from '../../core/storage';
import { PRESETS_KEY, REACHCOL_KEY, type ForwardPreset } from './local-settings';
import { createRouting } from './routing';
import { fakeRoutingApi, type ReadAnswers } from './testing/fake-routing-api';

// axe's first run in jsdom takes seconds on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

function media(matches: boolean) {
  const listeners = new Set<() => void>();
  const list = {
    matches,
    addEventListener: (_: string, l: () => void) => listeners.add(l),
    removeEventListener: (_: string, l: () => void) => listeners.delete(l),
  };
  return {
    matchMedia: vi.fn(() => list as unknown as MediaQueryList),
    resize(narrow: boolean) {
      list.matches = narrow;
      for (const l of listeners) l();
    },
  };
}

async function setup(reads: ReadAnswers = {}, opts: { narrow?: boolean; slot?: 'rightColumn' | 'reachabilityBar' | 'reachabilityChips' | 'reachabilitySheet' } = {}) {
  const fake = fakeRoutingApi(reads, { autoSettle: true });
  const openSettings = vi.fn();
  const m = media(opts.narrow ?? false);
  const routing = createRouting({ api: fake.api, openSettings, matchMedia: m.matchMedia });
  const stop = routing.start();
  const view = render(routing.slots()[opts.slot ?? 'rightColumn']);
  await waitFor(() => expect(Object.values(routing.reach.state.get()).includes(null)).toBe(false));
  // The views come as a chunk of their own, which may arrive after the state on a busy machine.
  await waitFor(() => expect(view.container.firstElementChild).not.toBeNull());
  return { ...fake, ...view, routing, openSettings, stop, media: m };
}

async function noSeriousViolations(container: Element) {
  // jsdom lays nothing out, so axe cannot compute colour contrast.
  const result = await axe.run(container, { rules: { 'color-contrast': { enabled: false } } });
  const bad = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  expect(bad.map((v) => `${v.id}: ${v.nodes.map((n) => n.html).join(' | ')}`)).toEqual([]);
}

const sw = (name: RegExp | string) => screen.getByRole('switch', { name });

describe('right column', () => {
  it('a switch row shows the new state and sends it', async () => {
    const { writes, container } = await setup();
    expect(sw(/Ruhe \(nicht stören\)/).getAttribute('aria-checked')).toBe('false');
    fireEvent.click(sw(/Ruhe \(nicht stören\)/));
    await waitFor(() => expect(sw(/Ruhe \(nicht stören\)/).getAttribute('aria-checked')).toBe('true'));
    expect(writes.map((w) => [w.op, w.args])).toEqual([['dndSet', [true]]]);
    await noSeriousViolations(container);
  });

  it('shows the masked mobile number, and no parallel-call row without a mobile phone', async () => {
    await setup();
    expect(sw(/Parallelruf aufs Handy \(Mobilfunk\)/).textContent).toBe('Parallelruf aufs Handy (Mobilfunk)Handy 0171 ••• 89 · verursacht Gesprächskosten');
    document.body.innerHTML = '';
    await setup({ mob: { enabled: false, configured: false } });
    expect(screen.queryByRole('switch', { name: /Parallelruf/ })).toBeNull();
  });

  it('lists templates, a forwarding set elsewhere as not saved, and warns about two "always" templates', async () => {
    const presets: ForwardPreset[] = [
      { id: 'a', label: 'Mittag', type: 'always', target: '201' },
      { id: 'b', label: 'Meeting', type: 'always', target: '202' },
      { id: 'c', label: 'Abend', type: 'noanswer', target: '300' },
    ];
    writeJson(PRESETS_KEY, presets);
    const { writes } = await setup({ always: { target: '201' }, busy: { target: '0301234' } });
    expect(sw(/^Mittag/).getAttribute('aria-checked')).toBe('true');
    expect(sw(/^Abend/).textContent).toBe('AbendBei Nichtannahme · Vertrieb');
    expect(sw(/^Abend/).getAttribute('aria-checked')).toBe('false');
    const unsaved = sw(/^0301234/);
    expect(unsaved.textContent).toBe('0301234Bei besetzt · nicht als Vorlage gespeichert');
    expect(unsaved.getAttribute('aria-checked')).toBe('true');
    screen.getByText('Es kann immer nur EINE „Immer"-Umleitung laufen — die andere schaltet sich beim Einschalten ab.');
    fireEvent.click(unsaved);
    await waitFor(() => expect(screen.queryByText(/nicht als Vorlage gespeichert/)).toBeNull());
    fireEvent.click(sw(/^Meeting/));
    await waitFor(() => expect(sw(/^Meeting/).getAttribute('aria-checked')).toBe('true'));
    expect(sw(/^Mittag/).getAttribute('aria-checked')).toBe('false');
    expect(writes.map((w) => [w.op, w.args])).toEqual([
      ['fwdClear', ['busy']],
      ['fwdSet', ['202', 'always']],
    ]);
  });

  it('says how to make templates when there are none, and the pencil opens their rubric', async () => {
    const { openSettings } = await setup();
    screen.getByText('Noch keine Umleitung angelegt — mit dem Stift oben rechts definieren.');
    fireEvent.click(screen.getByRole('button', { name: 'Umleitungen bearbeiten' }));
    expect(openSettings).toHaveBeenCalledWith('umleitungen');
  });

  it('collapses to the rail and back, remembering the choice; a narrow window forces the rail', async () => {
    const { media: m } = await setup();
    fireEvent.click(screen.getByRole('button', { name: 'Leiste einklappen' }));
    expect(screen.queryByRole('heading', { name: 'Erreichbarkeit' })).toBeNull();
    expect(readText(REACHCOL_KEY)).toBe('mini');
    expect(sw('Ruhe (nicht stören)').getAttribute('aria-checked')).toBe('false'); // the rail button
    m.resize(true);
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Leiste ausklappen' })).toBeNull());
    m.resize(false);
    fireEvent.click(await screen.findByRole('button', { name: 'Leiste ausklappen' }));
    screen.getByRole('heading', { name: 'Erreichbarkeit' });
    expect(readText(REACHCOL_KEY)).toBe('full');
  });

  it('rail pop-overs open from the keyboard, close on Escape and give the focus back; markers show set states', async () => {
    const { container } = await setup({ always: { target: '202' } }, { narrow: true });
    const forwards = screen.getByRole('button', { name: 'Meine Umleitungen' });
    const groups = screen.getByRole('button', { name: 'Meine Rufgruppen' });
    expect([forwards.hasAttribute('data-marked'), groups.hasAttribute('data-marked')]).toEqual([true, true]);
    fireEvent.click(groups);
    const pop = screen.getByRole('dialog', { name: 'Meine Rufgruppen' });
    expect(within(pop).getByRole('switch', { name: /^Support/ }).getAttribute('aria-checked')).toBe('false');
    await noSeriousViolations(container);
    fireEvent.keyDown(within(pop).getByRole('switch', { name: /^Support/ }), { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(groups);
    fireEvent.click(forwards);
    within(screen.getByRole('dialog', { name: 'Meine Umleitungen' })).getByRole('switch', { name: /Ben Krause/ });
  });
});

describe('chips', () => {
  it.each<[string, ReadAnswers, boolean, string, string, [string, unknown[]]]>([
    ['do-not-disturb', { dnd: { enabled: true } }, false, 'Ruhe', 'Nicht stören ist an', ['dndSet', [false]]],
    ['forwarding', { always: { target: '201' } }, false, 'Umgeleitet → Anna Berger', 'Alle Anrufe werden auf Anna Berger umgeleitet', ['fwdClear', ['always']]],
    ['forwarding, compact', { always: { target: '201' } }, true, 'Umgeleitet', 'Alle Anrufe werden auf Anna Berger umgeleitet', ['fwdClear', ['always']]],
    ['suppression', { clip: { clip: 'anonymous' } }, false, 'Anonym', 'Deine Rufnummer wird unterdrückt', ['clipClear', []]],
  ])('%s: the chip and its "Ausschalten"', async (_n, reads, compact, text, title, request) => {
    const { writes, container } = await setup(reads, { slot: compact ? 'reachabilityBar' : 'reachabilityChips' });
    expect(screen.getByTitle(title).textContent).toBe(`${text}✕`);
    fireEvent.click(screen.getByRole('button', { name: `${text} ausschalten` }));
    await waitFor(() => expect(screen.queryByTitle(title)).toBeNull());
    expect(writes.map((w) => [w.op, w.args])).toEqual([request]);
    await noSeriousViolations(container);
  });
});

describe('mobile sheet', () => {
  it('holds the three tiles and the note where templates are made', async () => {
    const { container } = await setup({ groups: [] }, { slot: 'reachabilitySheet' });
    screen.getByRole('heading', { name: 'Erreichbarkeit', level: 2 });
    for (const name of ['Meine Umleitungen', 'Erreichbarkeit', 'Meine Rufgruppen']) screen.getByRole('heading', { name, level: 3 });
    screen.getByText('Du bist in keiner Rufgruppe.');
    screen.getByText('Neue Umleitungs-Vorlagen legst du in der Voll-Ansicht bzw. am Rechner an (Einstellungen → Umleitungen).');
    await noSeriousViolations(container);
  });
});
