import { fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import type { CallDisplay, CallScreenState } from '../call-screen/call-screen';
import type { CallInfo } from '../call-table';
import { mobileStatus } from './mobile-call';
import { MobileCallScreen, type MobileCallScreenProps } from './MobileCallScreen';
import { callInfo, noSeriousViolations, recordingOps } from './testing/card-fixtures';

vi.setConfig({ testTimeout: 20_000 });

const call = (more: Partial<CallInfo> = {}) => callInfo({ startedAt: 0, ...more });

const BEA: CallDisplay = { name: 'Bea Brandt', company: 'Brandt GmbH', initials: 'BB', bg: 'bg-orange', number: '0301234567' };
const state = (more: Partial<CallScreenState>): CallScreenState => ({ incoming: null, active: null, timer: 0, notice: null, banner: null, ...more });

function setup(more: Partial<MobileCallScreenProps>) {
  const log: string[] = [];
  const note = (s: string) => () => void log.push(s);
  const control: MobileCallScreenProps['control'] = {
    acceptIncoming: vi.fn(async () => note('accept')()),
    rejectIncoming: vi.fn(async () => note('reject')()),
    sendToVoicemail: vi.fn(async () => note('voicemail')()),
    endCall: vi.fn(async () => note('end')()),
    toggleHold: vi.fn(async () => note('hold')()),
    toggleMute: vi.fn(async () => note('mute')()),
    dialTarget: vi.fn(async () => undefined),
  };
  const ops = recordingOps(log);
  const props: MobileCallScreenProps = { screen: state({}), calls: [], summary: { muted: false, held: false }, control, ops, ...more };
  return { ...render(<MobileCallScreen {...props} />), log, control };
}

const button = (name: string | RegExp) => screen.getByRole('button', { name });

describe('one call', () => {
  it('a ringing call: caller, company, and mailbox, refuse or answer', async () => {
    const { log, container } = setup({ screen: state({ incoming: BEA }), calls: [call({ state: 'ringing' })] });
    expect(screen.getByRole('heading', { name: 'Bea Brandt' })).toBeTruthy();
    expect(screen.getByText('Brandt GmbH')).toBeTruthy();
    expect(screen.getByText('klingelt…')).toBeTruthy();
    await noSeriousViolations(container);
    fireEvent.click(button('Auf Mailbox'));
    fireEvent.click(button('Ablehnen'));
    fireEvent.click(button('Annehmen'));
    await vi.waitFor(() => expect(log).toEqual(['voicemail', 'reject', 'accept']));
  });

  it('a second caller while talking: the buttons act on the ringing call, not the running one', () => {
    const { log } = setup({ screen: state({ incoming: BEA, active: { ...BEA, name: 'Max' } }), calls: [call({ id: 'c1' }), call({ id: 'c2', state: 'ringing' })] });
    fireEvent.click(button('Auf Mailbox'));
    fireEvent.click(button('Ablehnen'));
    fireEvent.click(button('Annehmen'));
    expect(log).toEqual(['voicemail c2', 'hangup c2', 'answer c2']);
  });

  it('a running call: time, recording mark, and the consultation dialog dials the number', async () => {
    const { log, control, container } = setup({
      screen: state({ active: BEA, timer: 65 }),
      calls: [call()],
      summary: { muted: true, held: false },
      recording: true,
      renderRecord: () => <button type="button">Stopp</button>,
    });
    expect(screen.getByText('01:05')).toBeTruthy();
    expect(screen.getByText(/Aufnahme läuft/)).toBeTruthy();
    expect(button('Stumm').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(button('Stumm'));
    fireEvent.click(button('Halten'));
    fireEvent.click(button('Rückfrage'));
    const dialog = screen.getByRole('dialog', { name: 'Rückfrage' });
    expect(dialog).toBeTruthy();
    expect((button('Rückfrage starten') as HTMLButtonElement).disabled).toBe(true);
    await noSeriousViolations(container);
    fireEvent.click(button('Taste 2'));
    fireEvent.click(button('Taste 3'));
    fireEvent.click(button('Rückfrage starten'));
    expect(control.dialTarget).toHaveBeenCalledWith({ name: '23', number: '23' });
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(button('Rückfrage'));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(button('Auflegen'));
    await vi.waitFor(() => expect(log).toEqual(['mute', 'hold', 'end']));
  });

  it.each<[string, Partial<CallScreenState>, CallInfo[], string]>([
    ['the mailbox notice', { incoming: BEA, notice: '→ Anrufbeantworter' }, [], '→ Anrufbeantworter'],
    ['dialling', { active: BEA }, [call({ direction: 'out', state: 'establishing' })], 'wählt…'],
    ['ringing at the far end', { active: BEA }, [call({ direction: 'out', state: 'ringing' })], 'klingelt…'],
    ['held', { active: BEA }, [call({ held: true })], 'gehalten'],
    ['a call of the native stack', { active: BEA, timer: 7 }, [], '00:07'],
  ])('status: %s', (_what, s, calls, text) => {
    expect(mobileStatus(state(s), calls)).toBe(text);
  });
});

describe('consultation', () => {
  const held = call({ id: 'c1', held: true, peer: { user: '0301111111', name: 'Anna' } });

  it('two chips, swap, connect and return', async () => {
    const consult = call({ id: 'c2', direction: 'out', peer: { user: '23', name: 'Max' } });
    const { log, container } = setup({ screen: state({ active: BEA }), calls: [held, consult] });
    expect(screen.getByText('Rückfrage — verbunden')).toBeTruthy();
    await noSeriousViolations(container);
    fireEvent.click(button('Anna — gehalten'));
    await vi.waitFor(() => expect(log).toEqual(['switchTo c1']));
    fireEvent.click(button('Verbinden'));
    await vi.waitFor(() => expect(log).toEqual(['switchTo c1', 'connect c1 c2']));
    fireEvent.click(button('Zurück'));
    await vi.waitFor(() => expect(log).toEqual(['switchTo c1', 'connect c1 c2', 'hangup c2', 'resume c1']));
  });

  it('while dialling there is nothing to connect yet', () => {
    const dialling = call({ id: 'c2', direction: 'out', state: 'establishing', peer: { user: '23', name: '' } });
    const { log } = setup({ screen: state({ active: BEA }), calls: [held, dialling] });
    expect(screen.getByText('wählt…')).toBeTruthy();
    expect(button('23 — aktiv')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Verbinden' })).toBeNull();
    fireEvent.click(button('Auflegen'));
    expect(log).toEqual(['hangup c2']);
  });
});
