import { describe, expect, it, vi } from 'vitest';
import { CallRecorder, type CallTracksLike, type ProcessorLike, type RecorderContext, type RecorderDeps } from './call-recorder';
import { createRecordingControl } from './recording-control';

/** An audio graph that records its wiring and lets the test push blocks through the processor. */
function fakeContext(opts: { failId?: string } = {}) {
  const edges: [string, string][] = [];
  const gains: { name: string; gain: { value: number } }[] = [];
  let proc: (ProcessorLike & { size: number }) | null = null;
  const node = (name: string) => ({ name, connect: (to: object) => edges.push([name, (to as { name: string }).name]), disconnect: () => undefined });
  const ctx = {
    sampleRate: 48_000,
    destination: node('out'),
    closed: false,
    createGain() {
      const g = { ...node(`gain${gains.length}`), gain: { value: 1 } };
      gains.push(g);
      return g;
    },
    createMediaStreamSource(stream: MediaStream) {
      const track = (stream as unknown as { track: MediaStreamTrack }).track;
      if (track.id === opts.failId) throw new Error('no source');
      return node(`src:${track.id}`);
    },
    createScriptProcessor(size: number) {
      proc = { ...node('proc'), size, onaudioprocess: null };
      return proc;
    },
    close: vi.fn(async () => undefined),
  };
  const push = (samples: number[]) => proc?.onaudioprocess?.({ inputBuffer: { getChannelData: () => Float32Array.from(samples) } });
  return { ctx: ctx as RecorderContext & typeof ctx, edges, gains, push, proc: () => proc };
}

const bytes = (blob: Blob) =>
  new Promise<ArrayBuffer>((resolve) => {
    const r = new FileReader();
    r.onload = () => resolve(r.result as ArrayBuffer);
    r.readAsArrayBuffer(blob);
  });

const track = (id: string) => {
  const t = { id, kind: 'audio', clone: () => ({ ...t, id: `${id}'`, stop: vi.fn(), clone: t.clone }), stop: vi.fn() };
  return t as unknown as MediaStreamTrack;
};

function deps(ctx: RecorderContext | null, log = vi.fn()): RecorderDeps {
  return {
    createContext: () => ctx,
    streamOf: (t) => ({ track: t }) as unknown as MediaStream,
    log,
    now: () => Date.parse('2026-03-10T10:00:00Z'),
    uuid: () => null,
  };
}

describe('CallRecorder', () => {
  it('mixes copies of both tracks through 0.9 into 4096-sample blocks, silently', async () => {
    const f = fakeContext();
    const rec = new CallRecorder(deps(f.ctx));
    expect(rec.start({ localTrack: track('l'), remoteTrack: track('r') }, 'in')).toBe(true);
    expect(f.proc()?.size).toBe(4096);
    expect(f.gains.map((g) => g.gain.value)).toEqual([0.9, 0.9, 0]);
    expect(f.edges).toEqual([
      ["src:l'", 'gain0'],
      ['gain0', 'proc'],
      ["src:r'", 'gain1'],
      ['gain1', 'proc'],
      ['proc', 'gain2'],
      ['gain2', 'out'],
    ]);
    f.push([0.5, 0.5, 0.5]);
    f.push([-2, -2, -2]);
    const out = rec.stop()!;
    expect(out.record).toEqual({ interaction_uuid: String(Date.parse('2026-03-10T10:00:00Z')), started_at: '2026-03-10T10:00:00.000Z', direction: 'in' });
    const wav = new DataView(await bytes(out.wav!));
    expect(wav.byteLength).toBe(44 + 2 * 2);
    expect([wav.getInt16(44, true), wav.getInt16(46, true)]).toEqual([16383, -32768]);
    expect(f.ctx.close).toHaveBeenCalled();
    f.push([1, 1, 1]); // blocks after the stop are not kept
    expect(rec.stop()).toBeNull();
  });

  it('without an audio facility logs and records nothing', () => {
    const log = vi.fn();
    const rec = new CallRecorder(deps(null, log));
    expect(rec.start({ localTrack: track('l'), remoteTrack: null }, 'out')).toBe(false);
    expect(log).toHaveBeenCalledWith('[wav] kein AudioContext');
    expect(rec.recording).toBe(false);
  });

  it('leaves out a track that cannot be added; stopping without samples gives no file', () => {
    const log = vi.fn();
    const f = fakeContext({ failId: "bad'" });
    const rec = new CallRecorder(deps(f.ctx, log));
    expect(rec.start({ localTrack: track('bad'), remoteTrack: track('r') }, 'out')).toBe(true);
    expect(log).toHaveBeenCalledWith('[wav] Track konnte nicht eingebunden werden', expect.any(Error));
    expect(rec.stop()).toMatchObject({ wav: null, record: { direction: 'out' } });
  });
});

describe('record button', () => {
  function control(tracks: CallTracksLike = { localTrack: track('l'), remoteTrack: track('r') }) {
    const f = fakeContext();
    const onRecorded = vi.fn();
    let shown: string | null = '+4930123';
    const c = createRecordingControl({
      recorder: new CallRecorder(deps(f.ctx)),
      getCallTracks: () => tracks,
      direction: () => 'in',
      number: () => shown,
      seconds: () => 42,
      onRecorded,
    });
    return { c, f, onRecorded, hangUp: () => (shown = null) };
  }

  it('asks for consent, records, and hands the file on at call end', () => {
    const { c, f, onRecorded, hangUp } = control();
    c.toggle();
    expect(c.get().phase).toBe('consent');
    c.confirm();
    expect(c.get().phase).toBe('recording');
    f.push([0.1, 0.1, 0.1]);
    hangUp(); // the display is cleared before the recording hears of the end
    c.callEnded();
    expect(c.get().phase).toBe('idle');
    expect(onRecorded).toHaveBeenCalledWith(expect.objectContaining({ number: '+4930123', seconds: 42, wav: expect.any(Blob) }));
  });

  it('a call without tracks shows the banner and starts nothing; a cancelled consent records nothing', () => {
    const { c, onRecorded } = control({ localTrack: null, remoteTrack: null });
    c.toggle();
    c.confirm();
    expect(c.get()).toEqual({ phase: 'idle', banner: 'Aufzeichnung nicht möglich: dieses Gespräch läuft nicht über das Tavrin.' });
    c.dismissBanner();
    c.toggle();
    c.callEnded(); // closes the pending consent
    expect(c.get()).toEqual({ phase: 'idle', banner: null });
    expect(onRecorded).not.toHaveBeenCalled();
  });

  it('a second press stops; a recording without samples opens no wrap-up', () => {
    const { c, onRecorded } = control();
    c.toggle();
    c.confirm();
    c.toggle();
    expect(c.get().phase).toBe('idle');
    expect(onRecorded).not.toHaveBeenCalled();
  });
});
