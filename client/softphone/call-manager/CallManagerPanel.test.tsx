import { act, fireEvent, render, screen, within } from '@testing-library/preact';
import axe from 'axe-core';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ColleagueRecord } from '../../core/presence/api';
import { DEFAULT_TWEAKS, type ShellTweaks } from '../../core/shell-settings';
import { createStore } from '../../core/store';
import type { CallInfo } from '../call-table';
import type { CallBoard } from './board';
import { createCallManager } from './call-manager';
import { CallManagerHead } from './CallManagerHead';
import { CallManagerPanel } from './CallManagerPanel';
import { callInfo } from '../testing/call-info';

// axe's first run in jsdom takes seconds on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

const call = (id: string, more: Partial<CallInfo> = {}): CallInfo =>
  callInfo({ id, direction: 'out', peer: { user: `0301234${id.length}${id.charCodeAt(1)}`, name: `Peer ${id}` }, startedAt: 0, ...more });

async function setup(calls: CallInfo[] = [], board: CallBoard = {}) {
  const tweaks = createStore<ShellTweaks>({ ...DEFAULT_TWEAKS });
  const model = createCallManager({
    board: createStore(board),
    colleagues: createStore<readonly ColleagueRecord[]>([{ id: 2, ext: '202', name: 'Bea Brandt' }]),
    ownExtension: '201',
    loadRingGroups: () => Promise.resolve({ groups: [{ number: '600', name: 'Vertrieb', member_exts: ['201', '202'] }], member_exts: ['201', '202'] }),
    settings: { tweaks, setTweak: (key, value) => tweaks.set({ ...tweaks.get(), [key]: value }) },
  });
  model.setCalls(calls);
  const stop = model.start();
  await act(() => Promise.resolve());
  return { model, tweaks, stop };
}

const RING: CallBoard = { '202': { state: 'ringing', callId: 'g', otherNumber: '0897654321', otherName: 'Firma Süd', ringChannel: 'g/202', since: '1' } };

afterEach(() => vi.useRealTimers());

describe('the call manager panel', () => {
  it('offers every control as a button, acts through the model, and has no serious accessibility fault', async () => {
    const { model, tweaks } = await setup([call('c1')], RING);
    const dial = vi.fn();
    const onBubble = vi.fn();
    const { container } = render(
      <CallManagerPanel model={model} dial={dial} onSwitch={vi.fn()} onBubble={onBubble} renderCall={(c) => <button type="button">{c.peer.name}</button>} />,
    );
    screen.getByRole('heading', { name: 'Aktive Gespräche 2' });
    const scopes = within(screen.getByRole('group', { name: 'Angezeigte Anrufe' })).getAllByRole('button');
    expect(scopes.map((b) => [b.getAttribute('aria-label'), b.title, b.getAttribute('aria-pressed')])).toEqual([
      ['Nur meine', 'Nur meine Anrufe — Ausschließlich eigene Gespräche.', 'false'],
      ['+ Heranholbare', 'Meine + übernehmbare — Zusätzlich Rufgruppen-Anrufe, die bei mir nicht selbst klingeln — die kannst du heranholen.', 'true'],
      ['Alles im Haus', 'Alles im Haus — Jedes laufende und klingelnde Gespräch im Unternehmen (Zentralen-Blick).', 'false'],
    ]);
    screen.getByText('Vertrieb');
    screen.getByText('klingelt · Firma Süd');
    screen.getByText('Heranholen übernimmt das Gespräch an dein Telefon; ein laufendes eigenes Gespräch wird dabei gehalten.');

    // jsdom lays nothing out and has no canvas: contrast and the icon-ligature check of name matching cannot run.
    const result = await axe.run(container, { rules: { 'color-contrast': { enabled: false }, 'label-content-name-mismatch': { enabled: false } } });
    expect(result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => v.id)).toEqual([]);

    fireEvent.click(screen.getByRole('button', { name: 'Anruf bei Bea Brandt heranholen' }));
    expect(dial).toHaveBeenCalledWith({ number: '**202', name: 'Heranholen 202' });
    fireEvent.click(screen.getByRole('button', { name: 'Als Bubble anzeigen' }));
    expect(onBubble).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Ignorieren' }));
    expect(screen.queryByText('Bea Brandt')).toBeNull();

    fireEvent.click(scopes[0]!);
    expect(tweaks.get().callScope).toBe('own');
    expect(screen.getByRole('button', { name: 'Nur meine' }).getAttribute('aria-pressed')).toBe('true');

    fireEvent.click(screen.getByRole('button', { name: 'Einklappen' }));
    expect(container.innerHTML).toBe('');
    expect(model.state.get().open).toBe(false);
  });

  it('lists own calls in table order, highlights the primary one, and a click on a held slot outside its controls switches', async () => {
    const { model } = await setup([call('c1', { held: true }), call('c2')]);
    const onSwitch = vi.fn();
    const renderCall = vi.fn((c: CallInfo, o: { primary: boolean }) => (
      <div data-testid={c.id} data-primary={String(o.primary)}>
        <span>{c.peer.name}</span>
        <button type="button">Fortsetzen {c.id}</button>
      </div>
    ));
    render(<CallManagerPanel model={model} dial={vi.fn()} onSwitch={onSwitch} renderCall={renderCall} />);
    expect(screen.queryByRole('button', { name: 'Als Bubble anzeigen' })).toBeNull(); // no bubble outside the host
    expect(screen.getAllByTestId(/^c/).map((e) => [e.dataset['testid'], e.dataset['primary']])).toEqual([
      ['c1', 'false'],
      ['c2', 'true'],
    ]);
    const heldSlot = screen.getByTitle('Zu diesem Gespräch wechseln (Makeln)');
    expect(within(heldSlot).getByTestId('c1')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Fortsetzen c1' }));
    expect(onSwitch).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('Peer c1'));
    expect(onSwitch).toHaveBeenCalledWith('c1');
    fireEvent.click(screen.getByText('Peer c2'));
    expect(onSwitch).toHaveBeenCalledTimes(1);
  });

  it('without entries says so for the scope, and moves the running clock only while a call is established', async () => {
    vi.useFakeTimers({ now: 10_000 });
    const { model } = await setup([call('c1', { state: 'ringing', direction: 'in' })]);
    const nows: number[] = [];
    const { rerender } = render(<CallManagerPanel model={model} dial={vi.fn()} onSwitch={vi.fn()} renderCall={(_c, o) => (nows.push(o.now), null)} />);
    await act(async () => void (await vi.advanceTimersByTimeAsync(3000)));
    expect(new Set(nows)).toEqual(new Set([10_000]));

    act(() => model.setCalls([call('c1')]));
    await act(async () => void (await vi.advanceTimersByTimeAsync(2000)));
    expect(nows.at(-1)).toBe(15_000);

    act(() => model.setCalls([]));
    rerender(<CallManagerPanel model={model} dial={vi.fn()} onSwitch={vi.fn()} renderCall={() => null} />);
    expect(model.state.get().open).toBe(false);
    act(() => model.toggle());
    screen.getByText('Aktuell keine Gespräche.');
    act(() => model.setScope('own'));
    screen.getByText('Aktuell keine eigenen Gespräche.');
  });
});

describe('the call manager head', () => {
  it('shows the live call\'s time and controls only while the panel is closed, and is gone when hidden', async () => {
    vi.useFakeTimers({ now: 100_000 });
    const { model } = await setup([call('c1', { startedAt: 100_000 - 65_000 })]);
    const actions = { mute: vi.fn(), hangup: vi.fn() };
    const { rerender, container } = render(<CallManagerHead model={model} actions={actions} />);
    const toggle = screen.getByRole('button', { name: /Call Manager/ });
    expect(toggle.getAttribute('aria-expanded')).toBe('true'); // the call opened the panel
    expect(screen.queryByRole('timer')).toBeNull();

    fireEvent.click(toggle);
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    expect(screen.getByRole('timer').textContent).toBe('01:05');
    await act(async () => void (await vi.advanceTimersByTimeAsync(1000)));
    expect(screen.getByRole('timer').textContent).toBe('01:06');
    expect(toggle.textContent).toContain('1'); // the badge
    fireEvent.click(screen.getByRole('button', { name: 'Stummschalten' }));
    expect(actions.mute).toHaveBeenCalledWith('c1', true);
    fireEvent.click(screen.getByRole('button', { name: 'Auflegen' }));
    expect(actions.hangup).toHaveBeenCalledWith('c1');

    act(() => model.setCalls([call('c1', { startedAt: 0, muted: true, held: true })]));
    screen.getByRole('button', { name: 'Stumm aus' });

    rerender(<CallManagerHead model={model} actions={actions} hidden />);
    expect(container.innerHTML).toBe('');
  });
});
