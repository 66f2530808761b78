import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { describe, expect, it } from 'vitest';
import { installFakeFetch } from '../../core/testing/fake-fetch';
import { CLIR_NEXT_KEY, createAnonSwitch } from './anon-switch';
import { AnonButton } from './AnonButton';
import { createLineSelection, fetchLines, LINE_NEXT_KEY, offersStandard, type OutgoingLine } from './lines';
import { LineSelect } from './LineSelect';

const ON = 'Anonym: an — nächster Anruf ohne Rufnummer (✱31). Klicken zum Ausschalten.';
const OFF = 'Anonym: aus — Klicken, um den nächsten Anruf ohne Rufnummer zu führen (✱31).';

describe('anonymous switch', () => {
  it('toggles, stores "1" while on and removes the key when off, with matching titles', () => {
    const anon = createAnonSwitch();
    render(<AnonButton anon={anon} />);
    const button = screen.getByRole('button', { name: 'Nächsten Anruf anonym führen' });
    expect([button.title, button.getAttribute('aria-pressed'), localStorage.getItem(CLIR_NEXT_KEY)]).toEqual([OFF, 'false', null]);
    fireEvent.click(button);
    expect([button.title, button.getAttribute('aria-pressed'), localStorage.getItem(CLIR_NEXT_KEY)]).toEqual([ON, 'true', '1']);
    fireEvent.click(button);
    expect([button.title, localStorage.getItem(CLIR_NEXT_KEY)]).toEqual([OFF, null]);
  });

  it('comes back on after a reload and is not reset by anything but the user', () => {
    localStorage.setItem(CLIR_NEXT_KEY, '1');
    expect(createAnonSwitch().on.get()).toBe(true);
    localStorage.setItem(CLIR_NEXT_KEY, 'yes');
    expect(createAnonSwitch().on.get()).toBe(false);
  });
});

const A: OutgoingLine = { prefix: '7', label: 'Vertrieb' };
const B: OutgoingLine = { prefix: '8', label: 'Service' };
const PLAIN: OutgoingLine = { prefix: '', label: 'Zentrale' };

describe('outgoing lines', () => {
  it.each([
    [[A, B], true],
    [[A, PLAIN], false],
    [[PLAIN], false],
    [[], false],
  ])('%o offers "Standard": %s', (lines, offered) => {
    expect(offersStandard(lines)).toBe(offered);
  });

  it('reads the lines from the service, tolerating missing fields', async () => {
    const { seen } = installFakeFetch({ 'GET /api/calls/lines': { body: { lines: [A, { label: 'ohne' }, null] } } });
    expect(await fetchLines()).toEqual([A, { prefix: '', label: 'ohne' }]);
    expect(seen[0]!.url).toBe('/api/calls/lines');
  });

  it.each([
    // stored, loaded lines, selection after the load, stored after the load
    ['8', [A, B], '8', '8'],
    ['9', [A, B], '', null],
    [null, [A, B], '', null],
  ])('stored %s among %o → %s', async (stored, lines, selected, after) => {
    if (stored !== null) localStorage.setItem(LINE_NEXT_KEY, stored);
    const sel = createLineSelection(() => Promise.resolve(lines));
    await sel.load();
    expect(sel.state.get()).toEqual({ lines, selected });
    expect(localStorage.getItem(LINE_NEXT_KEY)).toBe(after);
  });

  it('offers "Standard" only when every line has a prefix, and stores the choice', async () => {
    const sel = createLineSelection(() => Promise.resolve([A, B]));
    await sel.load();
    render(<LineSelect selection={sel} />);
    const select = screen.getByRole('combobox', { name: 'Über welche Leitung ausgehende Anrufe gehen' }) as HTMLSelectElement;
    expect([...select.options].map((o) => [o.value, o.text])).toEqual([
      ['', 'Standard'],
      ['7', 'Vertrieb'],
      ['8', 'Service'],
    ]);
    fireEvent.change(select, { target: { value: '8' } });
    expect([sel.state.get().selected, localStorage.getItem(LINE_NEXT_KEY)]).toEqual(['8', '8']);
    fireEvent.change(select, { target: { value: '' } });
    expect([sel.state.get().selected, localStorage.getItem(LINE_NEXT_KEY)]).toEqual(['', null]);

    const mixed = createLineSelection(() => Promise.resolve([PLAIN, A]));
    await mixed.load();
    render(<LineSelect selection={mixed} />);
    const second = screen.getAllByRole('combobox')[1] as HTMLSelectElement;
    expect([...second.options].map((o) => o.text)).toEqual(['Zentrale', 'Vertrieb']);
  });

  it.each([
    ['no line exists', () => Promise.resolve([])],
    ['the load failed', () => Promise.reject(new Error('503'))],
  ])('is hidden when %s', async (_, load) => {
    localStorage.setItem(LINE_NEXT_KEY, '7');
    const sel = createLineSelection(load);
    const { container } = render(<LineSelect selection={sel} />);
    await sel.load();
    await waitFor(() => expect(sel.state.get().lines).toEqual([]));
    expect(container.querySelector('select')).toBeNull();
  });
});
