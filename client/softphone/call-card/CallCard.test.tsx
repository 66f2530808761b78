import { act, fireEvent, render, screen, within } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import type { CallInfo } from '../call-table';
import { CallCard, type CallCardProps } from './CallCard';
import { callInfo, noSeriousViolations, recordingOps } from './testing/card-fixtures';

// axe's first run in jsdom takes seconds on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

const NOW = 10_000_000;

const call = (more: Partial<CallInfo> = {}) => callInfo({ startedAt: NOW - 42_000, ...more });

function card(props: Partial<CallCardProps> & { call?: CallInfo } = {}) {
  const ops = recordingOps();
  const log = ops.log;
  const c = props.call ?? call();
  const all: CallCardProps = { call: c, calls: [c], now: NOW, variant: 'panel', ops, dial: vi.fn(), ...props };
  const view = render(<CallCard {...all} />);
  return { ...view, log, props: all };
}

const button = (name: string | RegExp) => screen.getByRole('button', { name });

describe('incoming card', () => {
  it('refuses or answers this call; the tiles that come later are off', async () => {
    const c = call({ state: 'ringing', startedAt: null, line: 'Zentrale' });
    const { log, container } = card({ call: c, openDossier: vi.fn(), renderContact: () => <button type="button">Anlegen</button> });
    expect(screen.getByText('Eingehender Anruf')).toBeTruthy();
    expect(screen.getByText('für Zentrale')).toBeTruthy();
    expect((button(/Umleiten/) as HTMLButtonElement).disabled).toBe(true);
    expect((button(/Extras/) as HTMLButtonElement).disabled).toBe(true);
    expect(button('Anlegen')).toBeTruthy();
    fireEvent.click(button('Voicemail'));
    fireEvent.click(button('Ablehnen'));
    fireEvent.click(button('Annehmen'));
    expect(log).toEqual(['voicemail c1', 'hangup c1', 'answer c1']);
    await noSeriousViolations(container);
  });
});

describe('established card', () => {
  it('shows time, tags and slots; mute, hold, park and the file act on this call', async () => {
    const openDossier = vi.fn();
    const summary = vi.fn(() => <p>Kurzakte</p>);
    const c = call({ muted: true, media: { rxRate: 0, txRate: 50, farLoss: null, warn: 'kein Ton empfangen' } });
    const { log, container } = card({
      call: c,
      openDossier,
      renderSummary: summary,
      renderRecord: ({ disabled }) => (
        <button type="button" disabled={disabled}>
          Aufnahme
        </button>
      ),
      callerName: (n) => (n === '0301234567' ? 'Bea aus dem Adressbuch' : ''),
    });
    expect(screen.getByText('00:42')).toBeTruthy();
    expect(screen.getByText('stumm')).toBeTruthy();
    expect(screen.getByText('kein Ton empfangen').getAttribute('title')).toBe('Tonqualität dieses Gesprächs');
    expect(summary).toHaveBeenCalledWith('0301234567', expect.objectContaining({ variant: 'voll', ringing: false }));
    fireEvent.click(button('Stumm aus'));
    fireEvent.click(button('Halten'));
    fireEvent.click(button('Akte'));
    expect(openDossier).toHaveBeenCalledWith('0301234567', 'Bea aus dem Adressbuch');
    fireEvent.click(button('Extras'));
    expect((button(/Konferenz/) as HTMLButtonElement).disabled).toBe(true);
    await noSeriousViolations(container);
    fireEvent.click(button('Parken'));
    expect(log).toEqual(['mute c1 false', 'hold c1 true', 'dtmf c1 *3']);
    expect(screen.queryByRole('button', { name: 'Parken' })).toBeNull();
  });

  it('while dialling out, the tiles that need a connected call are off', () => {
    card({ call: call({ direction: 'out', state: 'establishing', startedAt: null }), renderRecord: ({ disabled }) => <button type="button" disabled={disabled}>Aufnahme</button> });
    expect(screen.getByText('wählt…')).toBeTruthy();
    for (const name of ['Rückfrage', 'Weiterleiten', 'Halten', 'Ziffern', 'Aufnahme']) expect((button(name) as HTMLButtonElement).disabled).toBe(true);
  });

  it('the keypad sends keys typed outside text fields and echoes them; not while typing in a field', async () => {
    const { log, container } = card();
    fireEvent.click(button('Ziffern'));
    fireEvent.click(button('Taste 5'));
    fireEvent.keyDown(document.body, { key: '#' });
    fireEvent.keyDown(document.body, { key: 'a' });
    fireEvent.keyDown(document.body, { key: '1', ctrlKey: true });
    const field = document.createElement('input');
    document.body.append(field);
    fireEvent.keyDown(field, { key: '7' });
    field.remove();
    expect(log).toEqual(['dtmf c1 5', 'dtmf c1 #']);
    expect(screen.getByRole('status', { name: 'Gesendete Ziffern' }).textContent).toBe('5#');
    await noSeriousViolations(container);
    fireEvent.click(button('Ziffern'));
    fireEvent.keyDown(document.body, { key: '3' });
    expect(log).toHaveLength(2);
  });
});

describe('transfer form', () => {
  it('focuses the window, then the input; Enter hands the call on; Escape closes', async () => {
    vi.useFakeTimers();
    try {
      const order: string[] = [];
      const { log, container } = card({ focusWindow: () => order.push('window') });
      fireEvent.click(button('Weiterleiten'));
      const input = screen.getByRole('textbox', { name: 'Weiterleiten an …' }) as HTMLInputElement;
      input.addEventListener('focus', () => order.push('input'));
      expect(input.placeholder).toBe('NST oder Nummer');
      expect((button('verbinden') as HTMLButtonElement).disabled).toBe(true);
      act(() => void vi.advanceTimersByTime(60));
      expect(order).toEqual(['window', 'input']);
      vi.useRealTimers();
      await noSeriousViolations(container);

      fireEvent.click(button('Taste 2'));
      fireEvent.input(input, { target: { value: input.value + '3' } });
      fireEvent.submit(input.form!);
      await vi.waitFor(() => expect(log).toEqual(['transfer c1 23']));
      await vi.waitFor(() => expect(screen.queryByRole('textbox')).toBeNull());

      fireEvent.click(button('Rückfrage'));
      fireEvent.keyDown(screen.getByRole('textbox', { name: 'Rückfrage bei …' }), { key: 'Escape' });
      expect(screen.queryByRole('textbox')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('"Rückfrage" dials the target as a new call; a failed transfer shows its line until the next action', async () => {
    const dial = vi.fn();
    const ops = recordingOps();
    ops.transfer = () => Promise.reject(new Error(''));
    card({ dial, ops });
    fireEvent.click(button('Rückfrage'));
    fireEvent.input(screen.getByRole('textbox'), { target: { value: '24' } });
    fireEvent.click(button('verbinden'));
    await vi.waitFor(() => expect(dial).toHaveBeenCalledWith({ name: '24', number: '24' }));

    fireEvent.click(button('Weiterleiten'));
    fireEvent.input(screen.getByRole('textbox'), { target: { value: '25' } });
    fireEvent.click(button('verbinden'));
    expect((await screen.findByRole('alert')).textContent).toBe('Übergabe fehlgeschlagen');
    fireEvent.click(button('Ziffern'));
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('consultation card', () => {
  const held = call({ id: 'c1', held: true, peer: { user: '0301111111', name: 'Anna' } });

  it('names both parties and works the held call', async () => {
    const consult = call({ id: 'c2', direction: 'out', peer: { user: '23', name: 'Max' } });
    const { log, container } = card({ call: consult, calls: [held, consult] });
    expect(screen.getByText(/Rückfrage bei Max — Verbinden schaltet Anna durch/)).toBeTruthy();
    await noSeriousViolations(container);
    fireEvent.click(button('Tauschen'));
    await vi.waitFor(() => expect(log).toEqual(['switchTo c1']));
    fireEvent.click(button('Verbinden'));
    await vi.waitFor(() => expect(log).toEqual(['switchTo c1', 'connect c1 c2']));
    fireEvent.click(button('Zurück'));
    await vi.waitFor(() => expect(log).toEqual(['switchTo c1', 'connect c1 c2', 'hangup c2', 'resume c1']));
  });

  it('"Verbinden…" waits for the far end; a failed return says so', async () => {
    const dialling = call({ id: 'c2', direction: 'out', state: 'ringing', startedAt: null, peer: { user: '23', name: '' } });
    const ops = recordingOps();
    ops.resume = () => Promise.reject(new Error(''));
    card({ call: dialling, calls: [held, dialling], ops });
    expect((button('Verbinden…') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(button('Zurück'));
    expect((await screen.findByRole('alert')).textContent).toBe('Zurück fehlgeschlagen');
  });

  it('the held card resumes its call', async () => {
    const other = call({ id: 'c2' });
    const { log } = card({ call: held, calls: [held, other] });
    expect(screen.getByText('gehalten')).toBeTruthy();
    fireEvent.click(button('Fortsetzen'));
    await vi.waitFor(() => expect(log).toEqual(['switchTo c1']));
  });
});

describe('in the bubble', () => {
  it('offers the short summary, no file or contact; asks for room while a form is open and gives it back', async () => {
    const sizes: string[] = [];
    const openLarge = vi.fn();
    const summary = vi.fn((_n: string, o: { variant: string; onOpenLarge(): void }) => (
      <button type="button" onClick={o.onOpenLarge}>
        Im großen Fenster öffnen
      </button>
    ));
    const { unmount } = card({
      variant: 'bubble',
      onContentSize: (s) => sizes.push(s),
      openLarge,
      openDossier: vi.fn(),
      renderSummary: summary,
      renderContact: () => <button type="button">Kontakt</button>,
    });
    expect(summary.mock.calls[0]![1].variant).toBe('kurz');
    expect(screen.queryByRole('button', { name: 'Akte' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Kontakt' })).toBeNull();
    fireEvent.click(button('Im großen Fenster öffnen'));
    expect(openLarge).toHaveBeenCalled();
    expect(sizes).toEqual([]);
    fireEvent.click(button('Ziffern'));
    fireEvent.click(button('Extras'));
    fireEvent.click(button('Extras'));
    expect(sizes).toEqual(['tall', 'normal']);
    fireEvent.click(button('Weiterleiten'));
    unmount();
    expect(sizes).toEqual(['tall', 'normal', 'tall', 'normal']);
  });

  it('a door call shows the picture; enlarging opens it over the window and asks for the video size; Escape and "Schließen" close it', () => {
    const sizes: string[] = [];
    const door = {
      hasPicture: () => true,
      render: (_c: CallInfo, o: { large: boolean }) => (
        <span>
          {o.large ? 'groß' : 'klein'} <button type="button">Tür öffnen</button>
        </span>
      ),
    };
    card({ call: call({ state: 'ringing', startedAt: null }), variant: 'bubble', door, onContentSize: (s) => sizes.push(s) });
    expect((button('Video') as HTMLButtonElement).disabled).toBe(false);
    // The picture's own button is not inside the enlarging one.
    expect(button('Tür öffnen').closest('.call-card-door-enlarge')).toBeNull();
    fireEvent.click(button('Videobild vergrößern'));
    const overlay = screen.getByRole('dialog', { name: 'Videobild' });
    expect(within(overlay).getByText(/groß/)).toBeTruthy();
    expect(document.activeElement).toBe(within(overlay).getByRole('button', { name: 'Schließen' }));
    expect(sizes).toEqual(['tall', 'video']);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: 'Videobild' })).toBeNull();
    fireEvent.click(button('Videobild vergrößern'));
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Videobild' })).getByRole('button', { name: 'Schließen' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(sizes).toEqual(['tall', 'video', 'tall', 'video', 'tall']);
  });
});

it('the large window opens the file the bubble asked for', () => {
  const openDossier = vi.fn();
  card({ openDossier, takeDossierToOpen: (n) => n === '0301234567' });
  expect(openDossier).toHaveBeenCalledWith('0301234567', 'Bea Brandt');
});
