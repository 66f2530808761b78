import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CallsSnapshot } from '../call-engine';
import type { CallInfo } from '../call-table';
import { CallScreen, type CallScreenDeps, type CallScreenPhone } from './call-screen';
import { bubbleCall, RingtoneFollower, windowSummary } from './phone-reactions';

function fakePhone(summary: Partial<CallsSnapshot['summary']> = {}) {
  const calls: string[] = [];
  const phone: CallScreenPhone & { calls: string[]; fail: string | null } = {
    calls,
    fail: null,
    async call(n, name) {
      calls.push(`call ${n} ${name}`);
      if (phone.fail) throw new Error(phone.fail);
      return 'c1';
    },
    accept: async () => void calls.push('accept'),
    reject: async (o) => void calls.push(o?.toVoicemail ? 'reject 486' : 'reject 603'),
    hangup: async () => {
      calls.push('hangup');
      throw new Error('no session');
    },
    hold: async () => void calls.push('hold'),
    unhold: async () => void calls.push('unhold'),
    mute: () => void calls.push('mute'),
    unmute: () => void calls.push('unmute'),
    transfer: async (t) => void calls.push(`transfer ${t}`),
    getCalls: () => ({ calls: [], summary: { sessionState: 'established', held: false, muted: false, ...summary } }),
  };
  return phone;
}

function setup(over: Partial<CallScreenDeps> = {}, phone = fakePhone()) {
  const demo: string[] = [];
  const warn = vi.fn();
  const deps: CallScreenDeps = {
    phone: () => phone,
    takesCallsItself: () => false,
    resolve: async () => null,
    answeredFromUi: vi.fn(),
    setCallDemo: (v) => demo.push(v),
    log: { warn },
    ...over,
  };
  const screen = new CallScreen(deps);
  const stop = screen.start();
  return { screen, phone, demo, warn, deps, stop };
}

function call(p: Partial<CallInfo>): CallInfo {
  return { id: 'c1', direction: 'in', state: 'ringing', peer: { user: '', name: '' }, line: '', held: false, muted: false, startedAt: null, media: null, ...p };
}

const snap = (...calls: CallInfo[]): CallsSnapshot => ({ calls, summary: { sessionState: 'idle', held: false, muted: false } });

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('call displays', () => {
  it('an incoming call is named by its caller, then by the contact the service knows for the number', async () => {
    const resolve = vi.fn(async () => ({ contact: { id: 7, display_name: 'Paul Schäfer', organization_name: 'Bau AG' } }));
    const t = setup({ resolve });
    t.screen.onIncoming({ fromUser: '0681123456', fromName: '', line: '' });
    expect(t.screen.getState().incoming).toEqual({ name: '0681123456', company: '', initials: '06', bg: 'bg-orange', number: '0681123456' });
    await vi.advanceTimersByTimeAsync(0);
    expect(resolve).toHaveBeenCalledWith('0681123456');
    expect(t.screen.getState().incoming).toMatchObject({ name: 'Paul Schäfer', company: 'Bau AG', initials: 'PS', bg: 'bg-brown', contact_id: 7 });
    // Answered: the card keeps the resolved caller, the timer starts from zero.
    t.screen.onEstablished();
    expect(t.screen.getState()).toMatchObject({ incoming: null, active: { name: 'Paul Schäfer' }, timer: 0 });
    await vi.advanceTimersByTimeAsync(3000);
    expect(t.screen.getState().timer).toBe(3);
    expect(t.demo).toEqual(['active']);
    t.screen.onEnded();
    expect(t.screen.getState()).toMatchObject({ incoming: null, active: null });
    expect(t.demo).toEqual(['active', 'idle']);
  });

  it.each([
    ['match instead of contact, name only', { match: { name: 'Eva' } }, { name: 'Eva', company: '', bg: 'bg-orange' }],
    ['the answer itself, company only', { organization_name: 'Stadtwerke' }, { name: 'Stadtwerke', company: 'Stadtwerke' }],
    ['no name at all', { contact: { id: 3 } }, { name: 'Anrufer' }],
    ['no match', null, { name: 'Anrufer' }],
  ])('lookup answer: %s', async (_, answer, expected) => {
    const t = setup({ resolve: async () => answer });
    t.screen.onIncoming({ fromUser: '0301', fromName: 'Anrufer', line: '' });
    await vi.advanceTimersByTimeAsync(0);
    expect(t.screen.getState().incoming).toMatchObject(expected);
  });

  it('a late lookup does not rename a newer caller, and lookup errors are ignored', async () => {
    const answers: ((v: unknown) => void)[] = [];
    const t = setup({ resolve: () => new Promise((r) => answers.push(r)) });
    t.screen.onIncoming({ fromUser: '111', fromName: '', line: '' });
    t.screen.onIncoming({ fromUser: '222', fromName: 'Zweiter', line: '' });
    answers[0]!({ contact: { display_name: 'Falsch' } });
    await vi.advanceTimersByTimeAsync(0);
    expect(t.screen.getState().incoming?.name).toBe('Zweiter');

    const u = setup({ resolve: async () => Promise.reject(new Error('offline')) });
    u.screen.onIncoming({ fromUser: '', fromName: '', line: '' });
    expect(u.screen.getState().incoming?.name).toBe('Unbekannt');
  });

  it('a waiting call that is refused while the conversation goes on leaves no incoming display behind', () => {
    const t = setup();
    t.screen.onIncoming({ fromUser: '102', fromName: 'Ben', line: '' });
    t.screen.onEstablished();
    t.screen.onIncoming({ fromUser: '103', fromName: 'Clara', line: '' });
    t.screen.callsChanged(snap(call({ id: 'c1', state: 'established' }), call({ id: 'c2', state: 'ringing' })));
    expect(t.screen.getState().incoming?.name).toBe('Clara');
    t.screen.callsChanged(snap(call({ id: 'c1', state: 'established' })));
    expect(t.screen.getState()).toMatchObject({ incoming: null, active: { name: 'Ben' } });
  });

  it('sending to voicemail shows the notice with the caller until 2500 ms, even when the call ends before', async () => {
    const t = setup();
    t.screen.onIncoming({ fromUser: '102', fromName: 'Ben', line: '' });
    await t.screen.sendToVoicemail();
    expect(t.phone.calls).toEqual(['reject 486']);
    t.screen.onEnded();
    expect(t.screen.getState()).toMatchObject({ notice: '→ Anrufbeantworter', incoming: { name: 'Ben' } });
    await vi.advanceTimersByTimeAsync(2500);
    expect(t.screen.getState()).toMatchObject({ notice: null, incoming: null, active: null });
    expect(t.demo.at(-1)).toBe('idle');
  });
});

describe('dialling from the screen', () => {
  it.each([
    [{ name: 'Zentrale', number: '+49 681 123456' }, '0681123456', { name: 'Zentrale', number: '+49 681 123456', initials: 'ZE' }],
    [{ number: '+33 1 23' }, '0033123', { name: '0033123', number: '+33 1 23' }],
    [{ name: 'Ben', number: '23', clir: true, line: '7' }, '23', { name: 'Ben' }],
    [{ name: 'Kunde', number: '0681 55555', clir: true, line: '7' }, '*317068155555', { name: 'Kunde' }],
  ])('%o dials %s', async (target, dialled, display) => {
    const t = setup();
    await t.screen.dialTarget(target);
    expect(t.phone.calls).toEqual([`call ${dialled} ${display.name}`]);
    expect(t.screen.getState().active).toMatchObject(display);
    expect(t.demo).toEqual(['active']);
  });

  it('a failed dial logs and shows the banner, and no call stays on the display; nothing dialable does nothing', async () => {
    const phone = fakePhone();
    phone.fail = 'SIP nicht verbunden';
    const t = setup({}, phone);
    await t.screen.dialTarget({ name: 'Ben', number: '102' });
    expect(t.warn).toHaveBeenCalledWith('[Tavrin] Wählen fehlgeschlagen:', expect.any(Error));
    expect(t.screen.getState()).toMatchObject({ banner: 'Anruf zu Ben fehlgeschlagen: SIP nicht verbunden', active: null });
    expect(t.demo).toEqual(['active', 'idle']);
    await t.screen.dialTarget({ name: 'Leer', number: ' - ' });
    expect(phone.calls).toHaveLength(1);
  });

  it('several numbers and none given: the chosen one is dialled, a cancelled choice dials nothing', async () => {
    const chooseNumber = vi.fn().mockResolvedValueOnce({ e164: '+4930999' }).mockResolvedValueOnce(null);
    const t = setup({ chooseNumber });
    const target = { name: 'Eva', phones: [{ number: '0170 1' }, { e164: '+4930999' }] };
    await t.screen.dialTarget(target);
    await t.screen.dialTarget(target);
    expect(t.phone.calls).toEqual(['call 030999 Eva']);
  });
});

describe('actions', () => {
  it('hold and mute toggle by the summary; ending clears even when the hang-up fails; answering brings the window first', async () => {
    const held = fakePhone({ held: true, muted: true });
    const t = setup({}, held);
    await t.screen.toggleHold();
    await t.screen.toggleMute();
    await t.screen.dialTarget({ number: '102' });
    await t.screen.endCall();
    expect(held.calls).toEqual(['unhold', 'unmute', 'call 102 102', 'hangup']);
    expect(t.screen.getState()).toMatchObject({ active: null, timer: 0 });
    await t.screen.acceptIncoming();
    expect(t.deps.answeredFromUi).toHaveBeenCalled();
    expect(held.calls.at(-1)).toBe('accept');
  });
});

describe('live call events', () => {
  const event = { type: 'call.incoming' as const, contact: { id: 5, display_name: 'Gerda Vogel', organization_name: 'Vogel KG' }, phone_e164: '+49301234', subsystem_ref: 'pbx:9' };

  it('without a registered phone the service announces the call; its end clears the displays', () => {
    const t = setup();
    t.screen.liveIncoming(event);
    expect(t.screen.getState().incoming).toEqual({ name: 'Gerda Vogel', company: 'Vogel KG', initials: 'GV', bg: 'bg-teal', number: '+49301234', contact_id: 5, subsystem_ref: 'pbx:9' });
    t.screen.liveIncoming({ type: 'call.incoming', phone_raw: '0301' });
    expect(t.screen.getState().incoming).toMatchObject({ name: '0301', bg: 'bg-orange', number: '0301' });
    t.screen.liveEnded();
    expect(t.screen.getState().incoming).toBeNull();
  });

  it('with a registered phone the event only names the caller the phone already shows, and its end changes nothing', () => {
    const t = setup({ takesCallsItself: () => true });
    t.screen.liveIncoming(event);
    expect(t.screen.getState().incoming).toBeNull();
    t.screen.onIncoming({ fromUser: '+49301234', fromName: '', line: '' });
    t.screen.liveIncoming(event);
    expect(t.screen.getState().incoming).toMatchObject({ name: 'Gerda Vogel', company: 'Vogel KG', contact_id: 5, bg: 'bg-orange' });
    t.screen.liveEnded();
    expect(t.screen.getState().incoming?.name).toBe('Gerda Vogel');
  });
});

describe('reactions to ringing calls', () => {
  it('rings once per ringing phase with the internal melody for 1 to 3 digits, and stops when nothing rings', () => {
    const tones = { startRinging: vi.fn(), stopRinging: vi.fn() };
    const ring = new RingtoneFollower(tones);
    ring.update(snap(call({ peer: { user: '102', name: '' } })));
    ring.update(snap(call({ peer: { user: '102', name: '' } }), call({ id: 'c2', peer: { user: '0681123', name: '' } })));
    ring.update(snap(call({ state: 'established' })));
    ring.update(snap(call({ peer: { user: '0681123', name: '' } })));
    ring.update(snap(call({ direction: 'out', state: 'ringing' })));
    expect(tones.startRinging.mock.calls).toEqual([[{ internal: true }], [{ internal: false }]]);
    expect(tones.stopRinging).toHaveBeenCalledTimes(2);
  });

  it('the window hears ringing, incoming, active and any', () => {
    const screen = { incoming: null, active: null, timer: 0, notice: null, banner: null };
    expect(windowSummary(snap(call({})), screen)).toEqual({ ringing: true, incoming: true, active: false, any: true });
    expect(windowSummary(snap(call({ state: 'established' })), screen)).toEqual({ ringing: false, incoming: false, active: true, any: true });
    expect(windowSummary(snap(), screen)).toEqual({ ringing: false, incoming: false, active: false, any: false });
  });

  it.each<[string, CallInfo[], string | null]>([
    ['a call rings while another goes on: the ringing one', [call({ id: 'talk', state: 'established' }), call({ id: 'rings' })], 'rings'],
    ['our own dial rings at the far end: the call being talked in', [call({ id: 'talk', state: 'established' }), call({ id: 'out', direction: 'out' })], 'talk'],
    ['a consultation: the live call, not the held one', [call({ id: 'held', state: 'established', held: true }), call({ id: 'live', direction: 'out', state: 'established' })], 'live'],
    ['only a held call', [call({ id: 'held', state: 'established', held: true })], 'held'],
    ['no call', [], null],
  ])('the bubble shows, for %s', (_name, calls, id) => {
    expect(bubbleCall(calls)?.id ?? null).toBe(id);
  });
});

describe('inside the companion app', () => {
  it.each([
    [{ state: 'OutgoingInit', number: '102' }, { active: { name: '102', bg: 'bg-blue' } }],
    [{ state: 'outgoingProgress' }, { active: { name: 'Anruf…' } }],
    [{ state: 'Connected', name: 'Ben', number: '102' }, { active: { name: 'Ben', number: '102' }, timer: 0 }],
    [{ state: 'StreamsRunning' }, { active: { name: 'Gespräch' } }],
    [{ state: 'End' }, { active: null, incoming: null, timer: 0 }],
    [{ state: 'Released' }, { active: null }],
    [{ state: 'idle' }, { active: null }],
  ])('the native state %o drives the displays', (event, expected) => {
    const t = setup();
    t.screen.nativeCallState({ state: 'connected', name: 'Vorher' });
    t.screen.nativeCallState(event);
    expect(t.screen.getState()).toMatchObject(expected);
  });

  it('a ringing native call gets its caller from the service, handed to the native call screen', async () => {
    const updateCaller = vi.fn();
    const t = setup({ resolve: async () => ({ contact: { display_name: 'Paul Schäfer', organization_name: 'Bau AG' } }) });
    t.screen.nativeCallState({ state: 'IncomingReceived', number: '0681123' }, updateCaller);
    t.screen.nativeCallState({ state: 'IncomingReceived' }, updateCaller);
    await vi.advanceTimersByTimeAsync(0);
    expect(updateCaller.mock.calls).toEqual([[{ name: 'Paul Schäfer', company: 'Bau AG' }]]);
  });
});
