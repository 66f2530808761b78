import { describe, expect, it, vi } from 'vitest';
import * as sip from 'sip.js';
import type { Session } from 'sip.js';
import { InvalidTargetError } from './call-session';
import { wrapSession } from './sip-session';

type ReferOptions = NonNullable<Parameters<Session['refer']>[1]>;

/** The parts of a library session the wrapper reaches, scripted. */
function librarySession() {
  const refers: { to: unknown; options: ReferOptions }[] = [];
  const lib = {
    state: 'Established',
    delegate: undefined as Session['delegate'],
    sessionDescriptionHandler: undefined as unknown,
    stateChange: { addListener() {} },
    refer: vi.fn((to: unknown, options: ReferOptions) => {
      refers.push({ to, options });
      return Promise.resolve({});
    }),
  };
  const port = wrapSession(sip, lib as unknown as Session, () => true);
  return { lib, port, refers };
}

function notification(body: string) {
  return { request: { body }, accept: vi.fn(() => Promise.resolve()) };
}

describe('REFER through the library', () => {
  it('blind: a parsed address; every NOTIFY accepted and its body handed on; settles on the 202', async () => {
    const { port, refers } = librarySession();
    const bodies: (string | undefined)[] = [];
    const done = port.refer('sip:%23200@demo.test', (b) => bodies.push(b));
    const [{ to, options }] = refers as [(typeof refers)[0]];
    // A bare "#" would end the address on the wire.
    expect(String(to)).toBe('sip:%23200@demo.test');
    const n = notification('SIP/2.0 200 OK');
    options.onNotify?.(n as never);
    expect(n.accept).toHaveBeenCalledOnce();
    expect(bodies).toEqual(['SIP/2.0 200 OK']);
    options.requestDelegate?.onAccept?.({} as never);
    await expect(done).resolves.toBeUndefined();
  });

  it('rejects with the far end\'s status when it refuses the REFER', async () => {
    const { port, refers } = librarySession();
    const done = port.refer('sip:200@demo.test', () => undefined);
    refers[0]?.options.requestDelegate?.onReject?.({ message: { statusCode: 603, reasonPhrase: 'Declined' } } as never);
    await expect(done).rejects.toThrow('603 Declined');
  });

  it('an unparsable address is refused before anything is sent', async () => {
    const { port, lib } = librarySession();
    await expect(port.refer('sip:a b@', () => undefined)).rejects.toBeInstanceOf(InvalidTargetError);
    expect(lib.refer).not.toHaveBeenCalled();
  });

  it('attended: the other wrapper\'s library session is the target (Replaces)', async () => {
    const held = librarySession();
    const consult = librarySession();
    void held.port.refer(consult.port, () => undefined);
    expect(held.refers[0]?.to).toBe(consult.lib);
  });
});

describe('track events through the library', () => {
  it('hear the handler made later and one already there, keeping its own delegate', () => {
    const { lib, port } = librarySession();
    const heard: string[] = [];
    port.onTrack(() => heard.push('track'));
    const own = vi.fn();
    const sdh = { peerConnectionDelegate: { ontrack: own } } as { peerConnectionDelegate: { ontrack(e: Event): void } };
    lib.delegate?.onSessionDescriptionHandler?.(sdh as never, false);
    sdh.peerConnectionDelegate.ontrack(new Event('track'));
    expect([heard, own.mock.calls.length]).toEqual([['track'], 1]);

    const later = librarySession();
    const existing = {} as { peerConnectionDelegate?: { ontrack?(e: Event): void } };
    later.lib.sessionDescriptionHandler = existing;
    later.port.onTrack(() => heard.push('existing'));
    // The same handler reported again is not wrapped twice.
    later.lib.delegate?.onSessionDescriptionHandler?.(existing as never, false);
    existing.peerConnectionDelegate?.ontrack?.(new Event('track'));
    expect(heard).toEqual(['track', 'existing']);
  });
});

describe('the peer connection through the library', () => {
  it('is the session description handler\'s, or null before there is one', () => {
    const { lib, port } = librarySession();
    expect(port.peerConnection()).toBeNull();
    const pc = {} as RTCPeerConnection;
    lib.sessionDescriptionHandler = { peerConnection: pc };
    expect(port.peerConnection()).toBe(pc);
  });
});

describe('the final refusal of our INVITE through the library', () => {
  it('hands on the status, the reason and the pickup header', async () => {
    let options: Parameters<InstanceType<typeof sip.Inviter>['invite']>[0];
    // Only an Inviter sends an INVITE of its own.
    const lib = Object.assign(Object.create(sip.Inviter.prototype) as object, {
      delegate: undefined,
      invite: vi.fn((o: typeof options) => {
        options = o;
        return Promise.resolve({});
      }),
    });
    const port = wrapSession(sip, lib as unknown as Session, () => true);
    const refused = vi.fn();
    await port.invite(() => undefined, refused);
    const headers: Record<string, string> = { 'X-Orvo-Pickup': 'abc@10.0.0.1' };
    options!.requestDelegate?.onReject?.({ message: { statusCode: 487, reasonPhrase: 'Picked Up', getHeader: (n: string) => headers[n] } } as never);
    options!.requestDelegate?.onReject?.({ message: { statusCode: 486, reasonPhrase: 'Busy Here', getHeader: () => undefined } } as never);
    expect(refused.mock.calls).toEqual([
      [{ code: 487, reason: 'Picked Up', pickup: 'abc@10.0.0.1' }],
      [{ code: 486, reason: 'Busy Here', pickup: '' }],
    ]);
  });
});
