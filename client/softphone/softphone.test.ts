import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CallTrace } from './call-trace';
import { createSoftphone } from './softphone';
import { FakeCallSession } from './testing/fake-call-session';
import { fakeUserAgents } from './testing/fake-user-agent';

const account = { username: '101', password: 'pw', domain: 'demo.test', wssUrl: 'ws://127.0.0.1:5066/ws' };

function setup() {
  const uas = fakeUserAgents();
  const onIncoming = vi.fn();
  const phone = createSoftphone({
    factory: uas.factory,
    stunServers: [],
    onIncoming,
    trace: new CallTrace({}),
    page: { win: new EventTarget(), doc: Object.assign(new EventTarget(), { visibilityState: 'visible' as const }), diag: {}, log: { log() {}, warn() {} } },
  });
  return { uas, onIncoming, phone, flush: () => vi.advanceTimersByTimeAsync(0) };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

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
    vi.stubGlobal('MediaStream', class {
      constructor(readonly tracks: MediaStreamTrack[]) {}
      getTracks() {
        return this.tracks;
      }
    });
    const play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue();
    s.to('Established');
    await t.flush();
    expect(play).toHaveBeenCalledOnce();
    expect((play.mock.contexts[0] as HTMLAudioElement).srcObject).toMatchObject({ tracks: [far] });
    await t.phone.transfer('*200');
    expect(s.sent).toEqual(['refer sip:%2A200@demo.test']);
  });
});
