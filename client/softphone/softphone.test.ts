import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CallTrace } from './call-trace';
import { NATIVE_DTMF_INTERVAL_MS } from './native-sip';
import { createSoftphone, type Softphone, type SoftphoneOptions } from './softphone';
import { FakeAudioElement, makeStream, track } from './testing/fake-audio';
import { FakeCallSession } from './testing/fake-call-session';
import { fakeUserAgents } from './testing/fake-user-agent';

const account = { username: '101', password: 'pw', domain: 'demo.test', wssUrl: 'ws://127.0.0.1:5066/ws' };

function setup(extra: Partial<SoftphoneOptions> = {}) {
  const uas = fakeUserAgents();
  const onIncoming = vi.fn();
  const traced: Record<string, unknown> = {};
  const logged: unknown[][] = [];
  const phone = createSoftphone({
    factory: uas.factory,
    stunServers: [],
    onIncoming,
    trace: new CallTrace(traced, () => 1),
    page: { win: new EventTarget(), doc: Object.assign(new EventTarget(), { visibilityState: 'visible' as const }), diag: {}, log: { log() {}, warn() {} } },
    log: { info: (...a: unknown[]) => logged.push(['info', ...a]), warn: (...a: unknown[]) => logged.push(['warn', ...a]) },
    ...extra,
  });
  const flush = () => vi.advanceTimersByTimeAsync(0);
  /** The trace entries with these names. */
  const trace = (...evs: string[]) => ((traced.__orvoCall ?? []) as { ev: string }[]).filter((e) => evs.includes(e.ev));
  /** Starts the agent; its outgoing calls receive these provisional responses. */
  const registered = async (progress: number[] = []) => {
    phone.update(true, account);
    await flush();
    uas.last().progressCodes = progress;
    return uas.last();
  };
  return { uas, onIncoming, phone, flush, trace, logged, registered };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function stubMediaStream() {
  vi.stubGlobal('MediaStream', class {
    constructor(readonly tracks: MediaStreamTrack[]) {}
    getTracks() {
      return this.tracks;
    }
  });
}

describe('softphone', () => {
  it('cannot dial before the agent has started, then dials in the account domain', async () => {
    const t = setup();
    await expect(t.phone.call('102', 'Ben')).rejects.toThrow('SIP nicht verbunden');
    t.phone.update(true, account);
    await t.flush();
    const id = await t.phone.call('*102', 'Ben');
    expect(t.uas.last().sessions.map((s) => s.target)).toEqual(['sip:%2A102@demo.test']);
    expect(t.phone.getCalls().calls).toMatchObject([{ id, direction: 'out' }]);
  });

  it('an incoming INVITE becomes a ringing call; a new account forgets the calls of the old agent', async () => {
    const t = setup();
    t.phone.update(true, account);
    await t.flush();
    t.uas.last().settings.delegate.onInvite({ session: new FakeCallSession(), user: '102', name: 'Ben', line: 'Vertrieb' });
    expect(t.onIncoming).toHaveBeenCalledWith({ fromUser: '102', fromName: 'Ben', line: 'Vertrieb' });
    expect(t.phone.getCalls().calls).toMatchObject([{ id: 'c1', state: 'ringing', line: 'Vertrieb' }]);
    t.phone.update(true, { ...account, password: 'new' });
    expect(t.phone.getCalls().calls).toEqual([]);
    await t.phone.dispose();
    await expect(t.phone.call('102', '')).rejects.toThrow('SIP nicht verbunden');
  });

  it('transfers in the account domain and plays the far end on an element of its own', async () => {
    const t = setup();
    t.phone.update(true, account);
    await t.flush();
    const s = new FakeCallSession();
    const far = { id: 'far', kind: 'audio' } as MediaStreamTrack;
    s.receiverTracks = [far];
    t.uas.last().settings.delegate.onInvite({ session: s, user: '102', name: 'Ben', line: '' });
    stubMediaStream();
    const play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue();
    s.to('Established');
    await t.flush();
    expect(play).toHaveBeenCalledOnce();
    expect((play.mock.contexts[0] as HTMLAudioElement).srcObject).toMatchObject({ tracks: [far] });
    await t.phone.transfer('*200');
    expect(s.sent).toEqual(['refer sip:%2A200@demo.test']);
  });
});

/** Ringback tones handing out one stream. */
function fakeTones(stream: MediaStream | null = makeStream([track('ringback')])) {
  return { stream, startRingback: vi.fn(() => stream), stopRingback: vi.fn() };
}

describe('ringback', () => {
  function withRingback(el: FakeAudioElement | null = new FakeAudioElement(), tones = fakeTones()) {
    const applyOutput = vi.fn((e: FakeAudioElement) => {
      e.sinkId = 'headset';
    });
    const t = setup({ tones, audioElement: () => el, applyOutput: applyOutput as (e: unknown) => void });
    /** Dials out; the far end answers 180. */
    const dial = async () => {
      const ua = await t.registered([180]);
      const id = await t.phone.call('0301', '');
      await t.flush();
      const s = ua.sessions.at(-1)!.session;
      return { id, s };
    };
    return { ...t, el, tones, dial };
  }

  it('a 180 plays it on the far end\'s element; the answer stops it and the far end plays instead', async () => {
    stubMediaStream();
    const t = withRingback();
    const { s } = await t.dial();
    expect([t.el?.srcObject, t.el?.paused]).toEqual([t.tones.stream, false]);
    expect(t.trace('ringback-playing', 'ringback-abort')).toEqual([{ t: 1, ev: 'ringback-playing', sink: 'headset' }]);
    s.receiverTracks = [track('far')];
    s.to('Established');
    await t.flush();
    expect(t.tones.stopRingback).toHaveBeenCalledOnce();
    expect([t.el?.playing(), t.el?.paused]).toEqual([['far'], false]);
  });

  type Tones = ReturnType<typeof fakeTones>;
  const refusing = () => Object.assign(new FakeAudioElement(), { refusePlay: true });
  const broken = () => {
    const tones = fakeTones();
    tones.startRingback.mockImplementation(() => {
      throw new Error('no audio context');
    });
    return tones;
  };
  it.each<[string, () => FakeAudioElement | null, () => Tones, Record<string, unknown>, number]>([
    ['without an element', () => null, () => fakeTones(), { ev: 'ringback-abort', hasEl: false, hasStream: true }, 1],
    ['without a stream', () => new FakeAudioElement(), () => fakeTones(null), { ev: 'ringback-abort', hasEl: true, hasStream: false }, 0],
    ['when playback is refused', refusing, () => fakeTones(), { ev: 'ringback-play-rejected', msg: 'not allowed' }, 0],
    ['when the tone fails', () => new FakeAudioElement(), broken, { ev: 'ringback-error', msg: 'no audio context' }, 0],
  ])('is traced %s and the call rings on', async (_, el, makeTones, entry, stoppedAtOnce) => {
    const tones = makeTones();
    const t = withRingback(el(), tones);
    const { id } = await t.dial();
    expect(t.trace('ringback-abort', 'ringback-play-rejected', 'ringback-error', 'ringback-playing')).toEqual([{ t: 1, ...entry }]);
    // A tone started that nobody can hear is stopped at once.
    expect(tones.stopRingback).toHaveBeenCalledTimes(stoppedAtOnce);
    expect(t.phone.getCalls().calls).toMatchObject([{ id, state: 'ringing' }]);
  });

  it('the end of a held call leaves the ringback of the new call playing', async () => {
    const t = withRingback();
    const ua = await t.registered([180]);
    const first = new FakeCallSession();
    ua.settings.delegate.onInvite({ session: first, user: '102', name: '', line: '' });
    first.to('Established');
    await t.flush();
    const { s } = await t.dial();
    expect(t.phone.getCalls().calls[0]?.held).toBe(true);
    first.to('Terminated');
    expect(t.tones.stopRingback).not.toHaveBeenCalled();
    expect(t.el?.srcObject).toBe(t.tones.stream);
    s.to('Terminated');
    expect(t.tones.stopRingback).toHaveBeenCalledOnce();
    expect(t.el?.srcObject).toBeNull();
  });

  it('stops with the agent', async () => {
    const t = withRingback();
    await t.dial();
    await t.phone.dispose();
    expect(t.tones.stopRingback).toHaveBeenCalledOnce();
  });
});

describe('inside the companion app', () => {
  /** What the web softphone did to the call. */
  const effects = (s: FakeCallSession, phone: Softphone) => [
    ...s.sent,
    ...(phone.getCalls().summary.muted ? ['muted'] : []),
    ...s.dtmf.tones.map(([tones]) => `dtmf ${tones}`),
  ];

  const ops = [
    { op: 'accept', run: (p: Softphone) => p.accept(), call: 'ringing', method: 'accept', arg: undefined, web: ['accept'] },
    { op: 'reject', run: (p: Softphone) => p.reject(), call: 'ringing', method: 'hangup', arg: undefined, web: ['reject 603'] },
    { op: 'to voicemail', run: (p: Softphone) => p.reject({ toVoicemail: true }), call: 'ringing', method: 'hangup', arg: undefined, web: ['reject 486'] },
    { op: 'hangup', run: (p: Softphone) => p.hangup(), call: 'established', method: 'hangup', arg: undefined, web: ['bye'] },
    { op: 'hold', run: (p: Softphone) => p.hold(), call: 'established', method: 'setHold', arg: { hold: true }, web: ['reinvite hold'] },
    { op: 'unhold', run: (p: Softphone) => p.unhold(), call: 'established', method: 'setHold', arg: { hold: false }, web: ['reinvite resume'] },
    { op: 'mute', run: (p: Softphone) => p.mute(), call: 'established', method: 'setMuted', arg: { muted: true }, web: ['muted'] },
    { op: 'unmute', run: (p: Softphone) => p.unmute(), call: 'muted', method: 'setMuted', arg: { muted: false }, web: [] },
    { op: 'DTMF', run: (p: Softphone) => p.sendDtmf('5'), call: 'established', method: 'sendDtmf', arg: { digit: '5' }, web: ['dtmf 5'] },
  ] as const;

  it.each(ops.flatMap((o) => [{ ...o, offered: true }, { ...o, offered: false }]))(
    '$op goes to the plug-in when it offers $method: $offered',
    async ({ run, call, method, arg, web, offered }) => {
      const fn = vi.fn(() => Promise.resolve());
      const plugin = offered ? { [method]: fn } : { somethingElse: fn };
      const t = setup({ native: () => plugin });
      const ua = await t.registered();
      const s = new FakeCallSession();
      ua.settings.delegate.onInvite({ session: s, user: '102', name: '', line: '' });
      if (call !== 'ringing') s.to('Established');
      if (call === 'muted') t.phone.muteCall('c1', true);
      await t.flush();
      const before = effects(s, t.phone);
      await run(t.phone);
      if (offered) {
        expect(fn.mock.calls).toEqual([arg === undefined ? [] : [arg]]);
        expect(effects(s, t.phone)).toEqual(before);
      } else {
        expect(fn).not.toHaveBeenCalled();
        expect(effects(s, t.phone)).toEqual(web);
      }
    },
  );

  it('a refused native operation is logged and left to the web softphone', async () => {
    const t = setup({ native: () => ({ hangup: () => Promise.reject(new Error('no call')) }) });
    const ua = await t.registered();
    const s = new FakeCallSession();
    ua.settings.delegate.onInvite({ session: s, user: '102', name: '', line: '' });
    s.to('Established');
    await t.phone.hangup();
    expect(s.sent).toEqual(['bye']);
    expect(t.logged).toEqual([['warn', '[OrvoRelay] native hangup failed', new Error('no call')]]);
  });

  it('sends DTMF one key every 150 ms', async () => {
    const sendDtmf = vi.fn(() => Promise.resolve());
    const t = setup({ native: () => ({ sendDtmf }) });
    const done = t.phone.sendDtmf('1 2#');
    const keys = () => sendDtmf.mock.calls.map((c: unknown[]) => (c[0] as { digit: string }).digit);
    await t.flush();
    expect(keys()).toEqual(['1']);
    await vi.advanceTimersByTimeAsync(NATIVE_DTMF_INTERVAL_MS - 1);
    expect(keys()).toEqual(['1']);
    await vi.advanceTimersByTimeAsync(1);
    expect(keys()).toEqual(['1', '2']);
    await vi.advanceTimersByTimeAsync(NATIVE_DTMF_INTERVAL_MS);
    await done;
    expect(keys()).toEqual(['1', '2', '#']);
  });

  const nativeDialled = '+496811*#';
  it.each([
    ['an answer without complaint', () => Promise.resolve(undefined), true],
    ['an ok answer', () => Promise.resolve({ ok: true }), true],
    ['an answer that is not ok', () => Promise.resolve({ ok: false }), false],
    ['a failure', () => Promise.reject(new Error('no line')), false],
  ])('dialling: the plug-in is asked with the stripped number; %s decides', async (_, answer, native) => {
    const call = vi.fn(answer);
    const t = setup({ native: () => ({ call }) });
    const ua = await t.registered();
    const id = await t.phone.call('+49 (681) 1*#', 'Ben');
    expect(call).toHaveBeenCalledExactlyOnceWith({ number: nativeDialled });
    if (native) {
      expect(id).toBe('');
      expect(ua.sessions).toEqual([]);
      expect(t.logged).toEqual([['info', '[OrvoRelay] native dial sent:', nativeDialled]]);
    } else {
      expect(id).toBe('c1');
      expect(ua.sessions.map((x) => x.target)).toEqual(['sip:+496811%2A%23@demo.test']);
      expect(t.logged.map((l) => l.slice(0, 2))).toEqual([['warn', '[OrvoRelay] native dial failed, dialling with the web softphone:']]);
    }
  });

  it('dials with the web softphone when the plug-in cannot call or there is none', async () => {
    for (const native of [() => ({ hangup: vi.fn() }), () => null]) {
      const t = setup({ native });
      const ua = await t.registered();
      await t.phone.call('102', '');
      expect([ua.sessions.length, t.logged]).toEqual([1, []]);
    }
  });
});

describe('call pickup', () => {
  /** Registered, with every state each call passed through and the refusals heard. */
  async function picker(extra: Partial<SoftphoneOptions> = {}) {
    const onRefused = vi.fn();
    const t = setup({ onRefused, audioElement: () => new FakeAudioElement(), ...extra });
    const ua = await t.registered();
    const seen = new Map<string, string[]>();
    t.phone.subscribe((s) => {
      for (const c of s.calls) {
        const states = seen.get(c.id) ?? [];
        if (states.at(-1) !== c.state) seen.set(c.id, [...states, c.state]);
      }
    });
    /** The telephone system adds us to the ringing call as a new branch. */
    const branch = (pickup: string | undefined) => {
      const s = new FakeCallSession();
      ua.settings.delegate.onInvite({ session: s, user: '0301234', name: 'Kunde', line: '', ...(pickup === undefined ? {} : { pickup }) });
      return s;
    };
    return { ...t, ua, seen, branch, onRefused };
  }

  it.each([
    ['directed, default code', '**23', undefined, '23'],
    ['group pickup', '*8', undefined, '31'],
    ['directed, the groups\' own code', '#723', '#7', '23'],
  ])('%s: the picked call is answered without ringing, and "487 Picked Up" ends the dial quietly', async (_, dialled, code, rang) => {
    const t = await picker({ pickupCode: () => code });
    const dial = await t.phone.call(dialled, 'Heranholen');
    const own = t.ua.sessions[0]!.session;
    const picked = t.branch(rang);
    await t.flush();
    expect(picked.sent).toEqual(['accept']);
    expect(t.onIncoming).not.toHaveBeenCalled();
    const pickedId = t.phone.getCalls().calls.find((c) => c.direction === 'in')!.id;
    expect(t.seen.get(pickedId)).toEqual(['establishing']);

    own.refuse(487, 'Picked Up', 'abc@10.0.0.1');
    picked.to('Established');
    await t.flush();
    expect(t.phone.getCalls().calls).toMatchObject([{ id: pickedId, state: 'established', peer: { user: '0301234' } }]);
    expect(t.phone.getCalls().calls.some((c) => c.id === dial)).toBe(false);
    expect(t.onRefused).not.toHaveBeenCalled();
    expect(t.logged.filter(([level]) => level === 'warn')).toEqual([]);
    expect(t.logged).toContainEqual(['info', '[SIP] pickup answered', pickedId, rang]);
  });

  it('a pickup dial that finds nothing is a refusal like any other', async () => {
    const t = await picker();
    const dial = await t.phone.call('**23', 'Heranholen 23');
    t.ua.sessions[0]!.session.refuse(404, 'Nothing To Pick Up');
    expect(t.onRefused).toHaveBeenCalledWith({ id: dial, code: 404, reason: 'Nothing To Pick Up' });
  });

  // Never answer a call the user did not ask for: each of these rings.
  it.each([
    ['no pickup was dialled', async () => undefined, '23'],
    ['an ordinary call was dialled', async (t: Awaited<ReturnType<typeof picker>>) => void (await t.phone.call('0301234', '')), '23'],
    ['the pickup was for another extension', async (t: Awaited<ReturnType<typeof picker>>) => void (await t.phone.call('**24', '')), '23'],
    [
      'the window has passed',
      async (t: Awaited<ReturnType<typeof picker>>) => {
        await t.phone.call('**23', '');
        await vi.advanceTimersByTimeAsync(10_001);
      },
      '23',
    ],
    [
      'the dial found nothing to pick up',
      async (t: Awaited<ReturnType<typeof picker>>) => {
        await t.phone.call('**23', '');
        t.ua.sessions[0]!.session.refuse(404, 'Nothing To Pick Up');
      },
      '23',
    ],
    [
      'the one dial was already answered',
      async (t: Awaited<ReturnType<typeof picker>>) => {
        await t.phone.call('*8', '');
        t.branch('23');
      },
      '24',
    ],
    ['the INVITE is no pickup', async (t: Awaited<ReturnType<typeof picker>>) => void (await t.phone.call('**23', '')), undefined],
  ])('a marked INVITE rings when %s', async (_, before, rang) => {
    const t = await picker();
    await before(t);
    const s = t.branch(rang);
    await t.flush();
    expect(s.sent).toEqual([]);
    expect(t.onIncoming).toHaveBeenCalledWith({ fromUser: '0301234', fromName: 'Kunde', line: '' });
    expect(t.phone.getCalls().calls.filter((c) => c.direction === 'in' && c.state === 'ringing')).toHaveLength(1);
  });

  it('a pickup announced past `call` is answered too', async () => {
    const t = await picker();
    t.phone.expectPickup('');
    const s = t.branch('23');
    await t.flush();
    expect(s.sent).toEqual(['accept']);
  });
});
