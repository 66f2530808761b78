import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CallEngine, EARLY_MEDIA_CHECKS, EARLY_MEDIA_INTERVAL_MS, type CallEngineOptions } from './call-engine';
import { CallTrace } from './call-trace';
import { RemoteAudio } from './remote-audio';
import { FakeAudioElement, makeStream, track } from './testing/fake-audio';
import { FakeCallSession, fakePeerConnection } from './testing/fake-call-session';
import { QUALITY_INTERVAL_MS, type StatsEntry } from './audio-quality';

function setup(extra: Partial<CallEngineOptions> = {}) {
  const events = { onIncoming: vi.fn(), onEstablished: vi.fn(), onEnded: vi.fn(), onSessionUpdate: vi.fn() };
  const warnings: unknown[][] = [];
  const infos: unknown[][] = [];
  const engine = new CallEngine<FakeCallSession>({
    ...events,
    now: () => 1_000,
    log: { warn: (...a: unknown[]) => warnings.push(a), info: (...a: unknown[]) => infos.push(a) },
    trace: new CallTrace({}, () => 1_000),
    ...extra,
  });
  const incoming = (user = '101', name = 'Anna', line = '') => {
    const s = new FakeCallSession();
    return { s, id: engine.addIncoming(s, { user, name, line }) };
  };
  const outgoing = (user = '0301') => {
    const s = new FakeCallSession();
    return { s, id: engine.addOutgoing(s, { user, name: '' }) };
  };
  /** Lets the engine finish what a state change started (holding the others). */
  const settle = () => new Promise((r) => setTimeout(r, 0));
  const call = (id: string) => engine.getSnapshot().calls.find((c) => c.id === id);
  return { engine, events, warnings, infos, incoming, outgoing, settle, call };
}

describe('call life', () => {
  it('an incoming call rings, is answered, established once, and its end is reported when the table is empty', async () => {
    const t = setup();
    const { s, id } = t.incoming('101', 'Anna', 'Zentrale');
    expect(t.events.onIncoming).toHaveBeenCalledWith({ fromUser: '101', fromName: 'Anna', line: 'Zentrale' });
    expect(t.call(id)).toMatchObject({ state: 'ringing', direction: 'in', startedAt: null });
    await t.engine.answerCall(id);
    expect(s.sent).toEqual(['accept']);
    s.to('Establishing');
    expect(t.call(id)?.state).toBe('establishing');
    s.to('Established');
    await t.settle();
    expect(t.call(id)).toMatchObject({ state: 'established', startedAt: 1_000 });
    expect(t.events.onEstablished).toHaveBeenCalledExactlyOnceWith({ id, peer: { user: '101', name: 'Anna' }, direction: 'in' });
    s.to('Terminating');
    expect(t.call(id)?.state).toBe('terminated');
    expect(t.events.onEnded).not.toHaveBeenCalled();
    s.to('Terminated');
    expect(t.engine.getSnapshot().calls).toEqual([]);
    expect(t.events.onEnded).toHaveBeenCalledExactlyOnceWith({ id });
    expect(t.events.onSessionUpdate).toHaveBeenLastCalledWith('terminated');
  });

  it('an outgoing call turns ringing on 180–189 only while establishing', () => {
    const t = setup();
    const { id } = t.outgoing();
    expect(t.engine.progress(id, 100)).toBe(false);
    expect(t.engine.progress(id, 183)).toBe(true);
    expect(t.call(id)?.state).toBe('ringing');
    expect(t.engine.progress(id, 180)).toBe(false);
    expect(t.engine.progress('c99', 180)).toBe(false);
  });

  it('reports the end only when the last call is gone', async () => {
    const t = setup();
    const a = t.incoming();
    const b = t.incoming('102');
    a.s.to('Terminated');
    expect(t.events.onEnded).not.toHaveBeenCalled();
    b.s.to('Terminated');
    expect(t.events.onEnded).toHaveBeenCalledExactlyOnceWith({ id: b.id });
  });
});

describe('peer updates', () => {
  it('a re-INVITE naming another party replaces the peer; the same party changes nothing', async () => {
    const t = setup();
    const { s, id } = t.incoming('101', 'Anna');
    s.to('Established');
    await t.settle();
    const published: string[] = [];
    t.engine.subscribe((snap) => published.push(snap.calls[0]?.peer.user ?? ''));
    s.reinvitedBy('101', 'Anna B.');
    s.reinvitedBy('');
    s.reinvitedBy('103', 'Clara');
    expect(published).toEqual(['103']);
    expect(t.call(id)?.peer).toEqual({ user: '103', name: 'Clara' });
    expect(s.reinviteListeners).toHaveLength(1);
  });
});

describe('a second call', () => {
  it('rings separately during a conversation; answering it holds the first with the hold offer', async () => {
    const t = setup();
    const first = t.incoming('101');
    first.s.to('Established');
    await t.settle();
    const second = t.incoming('102');
    expect(t.call(second.id)?.state).toBe('ringing');
    expect(t.engine.getSnapshot().summary.sessionState).toBe('established');
    // The primary controls reach the waiting call, not the one in conversation.
    await t.engine.accept();
    expect(first.s.sent).toEqual(['reinvite hold']);
    expect(second.s.sent).toEqual(['accept']);
    expect(t.call(first.id)?.held).toBe(true);
    second.s.to('Established');
    await t.settle();
    expect(first.s.sent).toEqual(['reinvite hold']);
    expect(t.engine.getSnapshot().summary).toEqual({ sessionState: 'established', held: false, muted: false });
  });

  it('a call established remotely holds the other established call too', async () => {
    const t = setup();
    const first = t.incoming('101');
    first.s.to('Established');
    await t.settle();
    const out = t.outgoing('0301');
    out.s.to('Established');
    await t.settle();
    expect(first.s.sent).toEqual(['reinvite hold']);
    expect(t.call(first.id)?.held).toBe(true);
  });

  it('switchTo holds the others and resumes the chosen call', async () => {
    const t = setup();
    const a = t.incoming('101');
    a.s.to('Established');
    await t.settle();
    const b = t.incoming('102');
    b.s.to('Established');
    await t.settle();
    await t.engine.switchTo(a.id);
    expect(b.s.sent).toEqual(['reinvite hold']);
    expect(a.s.sent).toEqual(['reinvite hold', 'reinvite resume']);
    expect([t.call(a.id)?.held, t.call(b.id)?.held]).toEqual([false, true]);
  });
});

describe('ending and refusing', () => {
  it.each([
    ['an established call gets BYE', 'in', 'Established', 'bye'],
    ['a ringing incoming call is refused with the default 480', 'in', 'Initial', 'reject 480'],
    ['an outgoing call being set up is cancelled', 'out', 'Establishing', 'cancel'],
    ['an outgoing call not yet sent is cancelled', 'out', 'Initial', 'cancel'],
  ] as const)('%s', async (_, direction, phase, sent) => {
    const t = setup();
    const { s, id } = direction === 'in' ? t.incoming() : t.outgoing();
    s.phase = phase;
    await t.engine.hangupCall(id);
    expect(s.sent).toEqual([sent]);
  });

  it('nothing is sent for a call already ending', async () => {
    const t = setup();
    const { s, id } = t.incoming();
    s.to('Terminating');
    await t.engine.hangupCall(id);
    expect(s.sent).toEqual([]);
  });

  it.each([
    [{ toVoicemail: true }, 'reject 486'],
    [{ toVoicemail: false }, 'reject 603'],
    [undefined, 'reject 603'],
  ])('reject %o sends %s', async (opts, sent) => {
    const t = setup();
    const { s, id } = t.incoming();
    await t.engine.rejectCall(id, opts);
    expect(s.sent).toEqual([sent]);
  });

  it('swallows library errors and does not answer a call twice', async () => {
    const t = setup();
    const { s, id } = t.incoming();
    s.bye = () => Promise.reject(new Error('no dialog'));
    s.phase = 'Established';
    await expect(t.engine.hangupCall(id)).resolves.toBeUndefined();
    await t.engine.answerCall(id);
    expect(s.sent).toEqual([]);
  });
});

describe('hold, mute and tones', () => {
  async function established() {
    const t = setup();
    const c = t.incoming();
    c.s.to('Established');
    await t.settle();
    return { ...t, ...c };
  }

  it('hold and resume re-INVITE and keep the microphone on', async () => {
    const t = await established();
    await t.engine.hold();
    expect(t.engine.getSnapshot().summary).toMatchObject({ sessionState: 'held', held: true });
    await t.engine.unhold();
    expect(t.s.sent).toEqual(['reinvite hold', 'reinvite resume']);
    expect(t.s.track.enabled).toBe(true);
    expect(t.call(t.id)?.held).toBe(false);
  });

  it('a refused hold re-INVITE is reported as held and sends silence; resuming turns the sound back on', async () => {
    const t = await established();
    t.s.failReinvite = true;
    await t.engine.setHoldCall(t.id, true);
    expect(t.call(t.id)?.held).toBe(true);
    expect(t.s.track.enabled).toBe(false);
    expect(t.warnings[0]?.[0]).toBe('[SIP] hold re-INVITE failed');
    await t.engine.setHoldCall(t.id, false);
    expect(t.s.track.enabled).toBe(true);
    expect(t.call(t.id)?.held).toBe(false);
  });

  it('only established calls can be held', async () => {
    const t = setup();
    const { s, id } = t.incoming();
    await t.engine.setHoldCall(id, true);
    expect(s.sent).toEqual([]);
    expect(t.call(id)?.held).toBe(false);
  });

  it('mute switches the sender tracks and the flag', async () => {
    const t = await established();
    t.engine.mute();
    expect([t.s.track.enabled, t.engine.getSnapshot().summary.muted]).toEqual([false, true]);
    t.engine.unmute();
    expect([t.s.track.enabled, t.engine.getSnapshot().summary.muted]).toEqual([true, false]);
  });

  it('DTMF goes to the sender that can insert tones, 160 ms with 70 ms gaps', async () => {
    const t = await established();
    const unable = { track: null, dtmf: { canInsertDTMF: false, insertDTMF: vi.fn() } };
    t.s.senders = [unable, ...t.s.senders];
    t.engine.sendDtmf('12#');
    expect(unable.dtmf.insertDTMF).not.toHaveBeenCalled();
    expect(t.s.dtmf.tones).toEqual([['12#', 160, 70]]);
  });

  it('keys pressed while earlier tones still play are queued behind them, not in their place', async () => {
    const t = await established();
    // Like the browser's sender: inserting replaces the buffer.
    const sender = { toneBuffer: '', canInsertDTMF: true, insertDTMF(tones: string) { this.toneBuffer = tones; } };
    t.s.senders = [{ track: null, dtmf: sender }];
    t.engine.sendDtmfCall(t.id, '1');
    t.engine.sendDtmfCall(t.id, '2');
    t.engine.sendDtmfCall(t.id, '3');
    expect(sender.toneBuffer).toBe('123');
  });

  it('a call without a DTMF sender sends nothing and does not throw', async () => {
    const t = await established();
    t.s.senders = [];
    expect(() => t.engine.sendDtmfCall(t.id, '5')).not.toThrow();
  });
});

describe('publishing', () => {
  it('hands out fresh lists and tells the primary state after every change', async () => {
    const t = setup();
    const seen: string[][] = [];
    t.engine.subscribe((s) => seen.push(s.calls.map((c) => `${c.id}:${c.state}`)));
    const { s } = t.outgoing();
    t.engine.progress('c1', 180);
    s.to('Established');
    await t.settle();
    expect(seen.slice(0, 3)).toEqual([['c1:establishing'], ['c1:ringing'], ['c1:established']]);
    expect(t.events.onSessionUpdate.mock.calls.slice(0, 3).map((c) => c[0])).toEqual(['establishing', 'ringing', 'established']);
    const before = t.engine.getSnapshot().calls;
    t.engine.mute();
    expect(before[0]?.muted).toBe(false);
  });

  it('clear forgets the calls but ids keep counting', () => {
    const t = setup();
    t.incoming();
    t.engine.clear();
    expect(t.engine.getSnapshot().calls).toEqual([]);
    expect(t.incoming().id).toBe('c2');
  });
});

describe('placing a call', () => {
  function line(domain = 'demo.test') {
    const created: { target: string; s: FakeCallSession }[] = [];
    return {
      created,
      domain,
      createSession(target: string) {
        if (target.includes(' ')) throw new Error('parse');
        const s = new FakeCallSession();
        created.push({ target, s });
        return s;
      },
    };
  }

  it('escapes the target, lists the call, traces dial and progress, and rings on 18x', async () => {
    const trace: Record<string, unknown> = {};
    const onRinging = vi.fn();
    const engine = new CallEngine<FakeCallSession>({ now: () => 7, trace: new CallTrace(trace, () => 7), onRinging });
    const l = line();
    const orig = l.createSession.bind(l);
    l.createSession = (target) => {
      const s = orig(target);
      s.progressCodes = [100, undefined];
      return s;
    };
    const id = await engine.call('#123', 'Zentrale', l);
    expect(l.created[0]?.target).toBe('sip:%23123@demo.test');
    expect(engine.getSnapshot().calls).toMatchObject([{ id, direction: 'out', state: 'ringing', peer: { user: '#123', name: 'Zentrale' } }]);
    expect(onRinging).toHaveBeenCalledExactlyOnceWith(id);
    expect(trace.__orvoCall).toEqual([
      { t: 7, ev: 'dial', to: 'sip:%23123@demo.test' },
      { t: 7, ev: 'progress', sc: 100 },
      { t: 7, ev: 'progress', sc: 180 },
    ]);
  });

  it.each([
    ['without a user agent', '101', null, 'SIP nicht verbunden'],
    ['with nothing dialable', 'abc', line(), 'Ungültige Zielnummer: abc'],
    ['when the library refuses the target', '101', line('bad domain'), 'Ungültige Zielnummer: 101'],
  ])('fails %s', async (_, number, l, message) => {
    const engine = new CallEngine<FakeCallSession>({ trace: new CallTrace({}) });
    await expect(engine.call(number, '', l)).rejects.toThrow(message);
    expect(engine.getSnapshot().calls).toEqual([]);
  });

  it('holds the call in conversation before dialling', async () => {
    const t = setup();
    const first = t.incoming();
    first.s.to('Established');
    await t.settle();
    await t.engine.call('102', '', line());
    expect(first.s.sent).toEqual(['reinvite hold']);
  });
});

describe('call trace', () => {
  it('keeps the last 200 entries', () => {
    const target: Record<string, unknown> = {};
    const trace = new CallTrace(target, () => 1);
    for (let i = 0; i < 205; i++) trace.add('progress', { sc: i });
    const list = target.__orvoCall as { sc: number }[];
    expect(list).toHaveLength(200);
    expect([list[0]?.sc, list[199]?.sc]).toEqual([5, 204]);
  });
});

/** An engine playing on a fake page element, with the trace and the ringback stops it records. */
function withAudio() {
  const el = new FakeAudioElement();
  const trace: Record<string, unknown> = {};
  const onRingbackStop = vi.fn();
  const t = setup({ audio: new RemoteAudio({ element: () => el, makeStream }), trace: new CallTrace(trace, () => 5), onRingbackStop });
  const traced = () => ((trace.__orvoCall ?? []) as { ev: string }[]).map((e) => e.ev);
  return { ...t, el, trace, traced, onRingbackStop };
}

describe('remote audio of the calls', () => {
  it('an established call stops the ringback and plays the far end before it is reported', async () => {
    const t = withAudio();
    const { s, id } = t.incoming();
    s.receiverTracks = [track('far')];
    const playingWhenReported: (string[] | null)[] = [];
    t.events.onEstablished.mockImplementation(() => playingWhenReported.push(t.el.playing()));
    s.to('Established');
    await t.settle();
    expect(playingWhenReported).toEqual([['far']]);
    expect(t.onRingbackStop).toHaveBeenCalledWith(id);
    expect(t.trace.__orvoCall).toEqual([
      { t: 5, ev: 'established', dir: 'in' },
      { t: 5, ev: 'call-audio-attached', sink: '', paused: false },
    ]);
  });

  it('resuming a held call plays its own far end again', async () => {
    const t = withAudio();
    const a = t.incoming('101');
    a.s.receiverTracks = [track('a')];
    a.s.to('Established');
    await t.settle();
    const b = t.incoming('102');
    b.s.receiverTracks = [track('b')];
    await t.engine.answerCall(b.id);
    b.s.to('Established');
    await t.settle();
    expect(t.el.playing()).toEqual(['b']);
    await t.engine.switchTo(a.id);
    expect(t.el.playing()).toEqual(['a']);
    expect(t.el.paused).toBe(false);
  });

  it('the end of a held call leaves the conversation playing; the end of the conversation stops it', async () => {
    const t = withAudio();
    const a = t.incoming('101');
    a.s.receiverTracks = [track('a')];
    a.s.to('Established');
    await t.settle();
    const b = t.incoming('102');
    b.s.receiverTracks = [track('b')];
    b.s.to('Established');
    await t.settle();
    expect(t.call(a.id)?.held).toBe(true);
    a.s.to('Terminated');
    expect([t.el.playing(), t.el.paused]).toEqual([['b'], false]);
    b.s.to('Terminated');
    expect([t.el.playing(), t.el.paused]).toEqual([null, true]);
    expect(t.onRingbackStop.mock.calls).toEqual([[a.id], [b.id], [a.id], [b.id]]);
  });
});

describe('early media of an outgoing call', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  /** An outgoing call whose INVITE is out and which rings (18x). */
  async function ringingCall() {
    const t = withAudio();
    const engine = t.engine;
    const s = new FakeCallSession();
    s.progressCodes = [183];
    const reads = vi.spyOn(s, 'statsEntries');
    const id = await engine.call('0301', '', { domain: 'demo.test', createSession: () => s });
    return { ...t, s, id, reads, tick: (n = 1) => vi.advanceTimersByTimeAsync(n * EARLY_MEDIA_INTERVAL_MS) };
  }

  it('inbound RTP stops the ringback and plays the far end, once', async () => {
    const t = await ringingCall();
    t.s.trackArrives(track('early'));
    await t.tick(2);
    expect(t.el.playing()).toBeNull();
    t.s.receivePackets(3);
    await t.tick();
    expect(t.traced()).toEqual(['dial', 'progress', 'early-media-flowing', 'call-audio-attached']);
    expect(t.onRingbackStop).toHaveBeenCalledExactlyOnceWith(t.id);
    expect(t.el.playing()).toEqual(['early']);
    // A second track event starts no second watch, and the watch has ended.
    t.s.trackArrives(track('early2'));
    await t.tick(EARLY_MEDIA_CHECKS + 1);
    expect(t.traced().filter((e) => e === 'early-media-flowing')).toHaveLength(1);
    expect(t.reads).toHaveBeenCalledTimes(3);
  });

  it('without inbound RTP it gives up after the last check and the local ringback goes on', async () => {
    const t = await ringingCall();
    t.s.trackArrives();
    t.s.stats = null; // statistics failing for a while change nothing
    await t.tick(3);
    t.s.stats = [{ type: 'inbound-rtp', kind: 'audio', packetsReceived: 0 }, { type: 'inbound-rtp', kind: 'video', packetsReceived: 9 }];
    await t.tick(EARLY_MEDIA_CHECKS * 2);
    expect(t.reads).toHaveBeenCalledTimes(EARLY_MEDIA_CHECKS);
    expect(t.onRingbackStop).not.toHaveBeenCalled();
    expect(t.el.playing()).toBeNull();
  });

  it('a call answered meanwhile plays its audio; a call gone stops the watch', async () => {
    const answered = await ringingCall();
    answered.s.trackArrives(track('far'));
    await answered.tick();
    answered.s.to('Established');
    // Stays before the quality monitor's first statistics read at 3 s.
    await answered.tick(EARLY_MEDIA_CHECKS - 2);
    expect(answered.el.playing()).toEqual(['far']);
    expect(answered.reads).toHaveBeenCalledTimes(1);
    expect(answered.traced()).not.toContain('early-media-flowing');

    const gone = await ringingCall();
    gone.s.trackArrives();
    gone.s.to('Terminated');
    await gone.tick(EARLY_MEDIA_CHECKS);
    expect(gone.reads).not.toHaveBeenCalled();
  });
});

describe('blind transfer', () => {
  async function established(t = setup()) {
    const c = t.incoming('101');
    c.s.to('Established');
    await t.settle();
    return { t, ...c };
  }

  it('sends REFER to the escaped number in the domain and one BYE after the first 2xx', async () => {
    const { t, s, id } = await established();
    await t.engine.transferCall(id, '*200', 'demo.test');
    s.notify('SIP/2.0 100 Trying\r\n');
    s.notify(undefined);
    expect(s.sent).toEqual(['refer sip:%2A200@demo.test']);
    s.notify('SIP/2.0 200 OK\r\n');
    s.notify('SIP/2.0 200 OK\r\n');
    await t.settle();
    expect(s.sent).toEqual(['refer sip:%2A200@demo.test', 'bye']);
  });

  it('a failed final report keeps the call', async () => {
    const { t, s, id } = await established();
    await t.engine.transferCall(id, '200', 'demo.test');
    s.notify('SIP/2.0 486 Busy Here');
    await t.settle();
    expect(s.sent).toEqual(['refer sip:200@demo.test']);
  });

  it.each([
    ['an unknown call', 'c99', '200', 'demo.test', 'kein aktives Gespräch'],
    ['nothing dialable', 'c1', 'abc', 'demo.test', 'NST/Nummer fehlt'],
    ['an address the library cannot parse', 'c1', '200', 'bad domain', 'ungültiges Ziel'],
  ])('refuses %s', async (_, id, target, domain, message) => {
    const { t, s } = await established();
    await expect(t.engine.transferCall(id, target, domain)).rejects.toThrow(message);
    expect(s.sent).toEqual([]);
  });

  it('refuses a call that is not established, also through the primary control', async () => {
    const t = setup();
    const { s, id } = t.incoming();
    await expect(t.engine.transferCall(id, '200', 'demo.test')).rejects.toThrow('kein aktives Gespräch');
    await expect(setup().engine.transfer('200', 'demo.test')).rejects.toThrow('kein aktives Gespräch');
    expect(s.sent).toEqual([]);
  });

  it('a refused REFER reaches the caller; a failing BYE after success is only logged', async () => {
    const refused = await established();
    refused.s.failRefer = '603 Declined';
    await expect(refused.t.engine.transfer('200', 'demo.test')).rejects.toThrow('603 Declined');

    const { t, s, id } = await established();
    await t.engine.transferCall(id, '200', 'demo.test');
    s.bye = () => Promise.reject(new Error('dialog gone'));
    s.notify('SIP/2.0 200 OK');
    await t.settle();
    expect(t.warnings).toEqual([['[SIP] BYE after transfer failed', id, new Error('dialog gone')]]);
  });
});

describe('attended transfer', () => {
  /** A held first call and an established consultation call. */
  async function consulting() {
    const t = setup();
    const held = t.incoming('101');
    held.s.to('Established');
    await t.settle();
    const consult = t.outgoing('102');
    consult.s.to('Established');
    await t.settle();
    held.s.sent.length = 0;
    return { t, held, consult };
  }

  it('refers the held party to the consultation dialog and ends both legs after the first 2xx', async () => {
    const { t, held, consult } = await consulting();
    await t.engine.attendedTransfer(held.id, consult.id);
    expect(held.s.sent).toEqual(['refer replaces']);
    expect(held.s.referredTo).toBe(consult.s);
    held.s.notify('SIP/2.0 180 Ringing');
    expect(consult.s.sent).toEqual([]);
    held.s.notify('SIP/2.0 200 OK');
    held.s.notify('SIP/2.0 200 OK');
    await t.settle();
    expect([held.s.sent, consult.s.sent]).toEqual([['refer replaces', 'bye'], ['bye']]);
  });

  it('does not send BYE on a leg the far end has already ended', async () => {
    const { t, held, consult } = await consulting();
    await t.engine.attendedTransfer(held.id, consult.id);
    consult.s.to('Terminated');
    held.s.notify('SIP/2.0 200 OK');
    await t.settle();
    expect([held.s.sent, consult.s.sent]).toEqual([['refer replaces', 'bye'], []]);
  });

  it.each([
    ['a missing call', 'c9', 'Gespräche fehlen'],
    ['a consultation call not yet answered', 'ringing', 'Zielgespräch nicht verbunden'],
  ])('refuses %s', async (_, which, message) => {
    const { t, held } = await consulting();
    const consultId = which === 'ringing' ? t.outgoing('103').id : which;
    await expect(t.engine.attendedTransfer(held.id, consultId)).rejects.toThrow(message);
    expect(held.s.sent).toEqual([]);
  });
});

describe('the other ends of a transfer', () => {
  it('transferred by the far end: the REFER\'s target is called as a new outgoing call; the old call ends with the BYE it gets', async () => {
    const t = setup();
    const old = t.incoming('101', 'Anna');
    old.s.to('Established');
    await t.settle();
    const next = old.s.transferredTo('sip:100@demo.test', '100', 'Zentrale');
    await t.settle();
    expect(next.sent).toEqual(['invite']);
    const placed = t.engine.getSnapshot().calls.find((c) => c.direction === 'out');
    expect(placed).toMatchObject({ state: 'establishing', peer: { user: '100', name: 'Zentrale' } });
    next.to('Established');
    old.s.to('Terminated');
    await t.settle();
    expect(t.engine.getSnapshot().calls).toMatchObject([{ id: placed!.id, direction: 'out', state: 'established', held: false }]);
    expect(t.events.onEnded).not.toHaveBeenCalled();
  });

  it('an INVITE replacing our call takes that call over: same card, new party, no ringing; the replaced dialog is ended once the new one stands', async () => {
    const t = setup();
    const old = t.incoming('101', 'Anna');
    old.s.dialog = { callId: 'abc', localTag: 'mine', remoteTag: 'theirs' };
    old.s.to('Established');
    await t.settle();
    t.events.onIncoming.mockClear();
    const s = new FakeCallSession();
    const id = t.engine.addIncoming(s, { user: '102', name: 'Ben', replaces: { callId: 'abc', localTag: 'mine', remoteTag: 'theirs' } });
    expect(id).toBe(old.id);
    expect(t.events.onIncoming).not.toHaveBeenCalled();
    expect(s.sent).toEqual(['accept']);
    expect(t.engine.getSnapshot().calls).toMatchObject([{ id, state: 'established', peer: { user: '102', name: 'Ben' } }]);
    s.to('Establishing');
    await t.settle();
    expect(old.s.sent).toEqual([]);
    s.to('Established');
    await t.settle();
    expect(old.s.sent).toEqual(['bye']);
    old.s.to('Terminated');
    expect(t.engine.getSnapshot().calls).toMatchObject([{ id, state: 'established', peer: { user: '102' } }]);
    s.to('Terminated');
    expect(t.engine.getSnapshot().calls).toEqual([]);
    expect(t.events.onEnded).toHaveBeenCalledExactlyOnceWith({ id });
  });

  it('an INVITE replacing a dialog we do not have is refused with 481', () => {
    const t = setup();
    const s = new FakeCallSession();
    expect(t.engine.addIncoming(s, { user: '102', replaces: { callId: 'zzz', localTag: 'a', remoteTag: 'b' } })).toBe('');
    expect(s.sent).toEqual(['reject 481']);
    expect(t.engine.getSnapshot().calls).toEqual([]);
  });
});

describe('audio quality monitor', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  /** Counters as the peer connection reports them. */
  const stats = (received: number, sent: number, fractionLost?: number): StatsEntry[] => [
    { type: 'inbound-rtp', kind: 'audio', packetsReceived: received },
    { type: 'outbound-rtp', kind: 'audio', packetsSent: sent },
    ...(fractionLost === undefined ? [] : [{ type: 'remote-inbound-rtp', kind: 'audio', fractionLost }]),
  ];

  async function monitored() {
    const t = setup({ now: () => Date.now() });
    const c = t.incoming();
    c.s.to('Established');
    await vi.advanceTimersByTimeAsync(0);
    const published = vi.fn();
    t.engine.subscribe(published);
    const sample = async (entries: StatsEntry[] | null) => {
      c.s.stats = entries;
      await vi.advanceTimersByTimeAsync(QUALITY_INTERVAL_MS);
    };
    return { ...t, ...c, published, sample };
  }

  it('warns from the second sample on, and logs and publishes only when the warning changes', async () => {
    const t = await monitored();
    await t.sample(stats(0, 150));
    expect(t.call(t.id)?.media).toBeNull();
    await t.sample(stats(0, 300));
    const silent = { rxRate: 0, txRate: 50, farLoss: null, warn: 'kein Ton empfangen' };
    expect(t.call(t.id)?.media).toEqual(silent);
    expect(t.warnings).toEqual([['[Tavrin] Tonqualität', t.id, silent]]);
    expect(t.published).toHaveBeenCalledOnce();

    await t.sample(stats(0, 450));
    expect([t.warnings.length, t.published.mock.calls.length]).toEqual([1, 1]);

    await t.sample(stats(150, 600, 0.12));
    const lossy = { rxRate: 50, txRate: 50, farLoss: 12, warn: 'Gegenseite verliert 12%' };
    expect(t.call(t.id)?.media).toEqual(lossy);
    expect(t.warnings.at(-1)).toEqual(['[Tavrin] Tonqualität', t.id, lossy]);

    await t.sample(stats(300, 750, 0.01));
    expect(t.infos).toEqual([['[Tavrin] Tonqualität', t.id, { rxRate: 50, txRate: 50, farLoss: 1, warn: null }]]);
    expect(t.published).toHaveBeenCalledTimes(3);

    // Fresh rates without a change of warning are kept for the next publication.
    await t.sample(stats(600, 900, 0.01));
    expect(t.published).toHaveBeenCalledTimes(3);
    t.engine.mute();
    expect(t.call(t.id)?.media).toMatchObject({ rxRate: 100, warn: null });
  });

  it('runs only while there are calls', async () => {
    const t = setup({ now: () => Date.now() });
    expect(vi.getTimerCount()).toBe(0);
    const a = t.incoming();
    const b = t.incoming('102');
    expect(vi.getTimerCount()).toBe(1);
    a.s.to('Terminated');
    expect(vi.getTimerCount()).toBe(1);
    b.s.to('Terminated');
    expect(vi.getTimerCount()).toBe(0);
    t.incoming();
    t.engine.clear();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('reads established calls that are not held; failures and calls gone meanwhile are skipped quietly', async () => {
    const t = await monitored();
    const ringing = t.incoming('102');
    const reads = [vi.spyOn(t.s, 'statsEntries'), vi.spyOn(ringing.s, 'statsEntries')] as const;
    await t.sample(null);
    expect(reads.map((r) => r.mock.calls.length)).toEqual([1, 0]);

    let answer: (e: StatsEntry[]) => void = () => undefined;
    reads[0].mockImplementationOnce(() => new Promise((r) => (answer = r)));
    await vi.advanceTimersByTimeAsync(QUALITY_INTERVAL_MS);
    t.s.to('Terminated');
    answer(stats(0, 900));
    await vi.advanceTimersByTimeAsync(QUALITY_INTERVAL_MS);
    expect([t.warnings, t.infos]).toEqual([[], []]);
    expect(reads[0]).toHaveBeenCalledTimes(2);
  });

  it('a held call is not sampled and drops its warning', async () => {
    const t = await monitored();
    await t.sample(stats(0, 150));
    await t.sample(stats(0, 300));
    expect(t.call(t.id)?.media?.warn).toBe('kein Ton empfangen');
    await t.engine.hold();
    const reads = vi.spyOn(t.s, 'statsEntries');
    await t.sample(stats(0, 450));
    expect(reads).not.toHaveBeenCalled();
    expect(t.call(t.id)?.media).toBeNull();
    expect(t.infos).toEqual([['[Tavrin] Tonqualität', t.id, null]]);
    // After resuming, the first sample only stores the counters again.
    await t.engine.unhold();
    await t.sample(stats(0, 600));
    expect(t.call(t.id)?.media).toBeNull();
  });
});

describe('the primary call\'s media for recording', () => {
  const [mic, cam, far] = [track('mic'), { id: 'cam', kind: 'video' } as MediaStreamTrack, track('far')];

  it.each([
    ['no call', null, { localTrack: null, remoteTrack: null }],
    ['no peer connection yet', 'none', { localTrack: null, remoteTrack: null }],
    ['the first audio tracks', fakePeerConnection([null, cam, mic], [far]), { localTrack: mic, remoteTrack: far }],
    ['a connection without audio', fakePeerConnection([cam], []), { localTrack: null, remoteTrack: null }],
  ] as const)('%s', async (_, pc, tracks) => {
    const t = setup();
    if (pc !== null) {
      const c = t.incoming();
      c.s.pc = pc === 'none' ? null : pc;
    }
    expect(t.engine.getCallTracks()).toEqual(tracks);
    expect(t.engine.getPeerConnection()).toBe(pc === null || pc === 'none' ? null : pc);
  });

  it('follows the primary call: the one in conversation, not the held one', async () => {
    const t = setup();
    const a = t.incoming('101');
    a.s.pc = fakePeerConnection([track('mic-a')], [track('far-a')]);
    a.s.to('Established');
    await t.settle();
    const b = t.incoming('102');
    b.s.pc = fakePeerConnection([mic], [far]);
    b.s.to('Established');
    await t.settle();
    expect(t.call(a.id)?.held).toBe(true);
    expect(t.engine.getPeerConnection()).toBe(b.s.pc);
    expect(t.engine.getCallTracks()).toEqual({ localTrack: mic, remoteTrack: far });
  });
});
