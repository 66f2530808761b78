import { describe, expect, it, vi } from 'vitest';
import { CallEngine } from './call-engine';
import { CallTrace } from './call-trace';
import { setup, withAudio } from './testing/engine-harness';
import { FakeCallSession, fakePeerConnection } from './testing/fake-call-session';
import { track } from './testing/fake-audio';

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
