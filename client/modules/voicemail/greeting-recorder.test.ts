import { describe, expect, it, vi } from 'vitest';
import { createGreetingRecorder, type GreetingRecorderDeps, type StreamLike } from './greeting-recorder';

class Track {
  stopped = false;
  stop() {
    this.stopped = true;
  }
}

/** A microphone, a recorder whose file the test chooses, and a clock the test moves. */
function setup(opts: { wav?: Blob | null; micError?: Error; device?: string | null; recorderStarts?: boolean } = {}) {
  const track = new Track();
  const stream: StreamLike = { getAudioTracks: () => [track], getTracks: () => [track] };
  let now = 1_000;
  let tick: (() => void) | null = null;
  const recorder = { start: vi.fn(() => opts.recorderStarts ?? true), stop: vi.fn(() => ({ wav: opts.wav === undefined ? new Blob([new Uint8Array(44 + 3200)]) : opts.wav })) };
  const urls: string[] = [];
  const deps: GreetingRecorderDeps = {
    getUserMedia: vi.fn(async () => {
      if (opts.micError) throw opts.micError;
      return stream;
    }),
    microphone: () => (opts.device === undefined ? null : opts.device),
    createRecorder: () => recorder,
    upload: vi.fn(async () => ({})),
    createObjectURL: vi.fn(() => {
      urls.push(`blob:${urls.length + 1}`);
      return urls[urls.length - 1]!;
    }),
    revokeObjectURL: vi.fn(),
    now: () => now,
    setInterval: vi.fn((fn: () => void) => ((tick = fn), 7)),
    clearInterval: vi.fn(),
    onUploaded: vi.fn(),
  };
  const advance = (ms: number) => {
    now += ms;
    tick?.();
  };
  return { rec: createGreetingRecorder(deps), deps, track, recorder, advance };
}

describe('greeting recorder', () => {
  it('records the chosen microphone as an exact device with a running clock, and releases it on stop', async () => {
    const { rec, deps, track, recorder, advance } = setup({ device: 'mic-headset' });
    await rec.start();
    expect(deps.getUserMedia).toHaveBeenCalledWith({ audio: { deviceId: { exact: 'mic-headset' } } });
    expect(recorder.start).toHaveBeenCalledWith({ localTrack: track, remoteTrack: null }, 'out');
    expect(rec.state.get().phase).toBe('recording');
    advance(65_400);
    expect(rec.state.get().seconds).toBe(65);
    rec.stop();
    expect(track.stopped).toBe(true);
    expect(deps.clearInterval).toHaveBeenCalledWith(7);
    expect(rec.state.get()).toMatchObject({ phase: 'idle', preview: { url: 'blob:1' }, slot: 'unavail', activate: true });
  });

  it('takes the default microphone when none is stored', async () => {
    const { rec, deps } = setup();
    await rec.start();
    expect(deps.getUserMedia).toHaveBeenCalledWith({ audio: true });
  });

  it.each([
    ['no sample at all', null],
    ['a header only', new Blob([new Uint8Array(44)])],
  ])('refuses an empty recording (%s) and uploads nothing', async (_case, wav) => {
    const { rec, deps } = setup({ wav });
    await rec.start();
    rec.stop();
    expect(rec.state.get()).toMatchObject({ phase: 'idle', preview: null, error: 'Aufnahme war leer.' });
    await rec.upload();
    expect(deps.upload).not.toHaveBeenCalled();
    expect(deps.createObjectURL).not.toHaveBeenCalled();
  });

  it('uploads with slot, title and activation, then drops the preview and reloads the list', async () => {
    const { rec, deps } = setup();
    await rec.start();
    rec.stop();
    const wav = rec.state.get().preview!.wav;
    rec.setSlot('greet');
    rec.setActivate(false);
    await rec.upload();
    expect(deps.upload).toHaveBeenCalledWith(wav, { slot: 'greet', title: 'Begrüßung', activate: false });
    expect(rec.state.get()).toMatchObject({ preview: null, notice: 'Aufnahme hochgeladen.' });
    expect(deps.revokeObjectURL).toHaveBeenCalledWith('blob:1');
    expect(deps.onUploaded).toHaveBeenCalledOnce();
  });

  it('keeps the preview when the upload fails', async () => {
    const { rec, deps } = setup();
    vi.mocked(deps.upload).mockRejectedValueOnce(new Error('zu groß'));
    await rec.start();
    rec.stop();
    await rec.upload();
    expect(rec.state.get()).toMatchObject({ phase: 'idle', error: 'Fehler: zu groß', preview: { url: 'blob:1' } });
    expect(deps.onUploaded).not.toHaveBeenCalled();
  });

  it('revokes a preview when a new recording replaces it and when the view closes', async () => {
    const { rec, deps } = setup();
    await rec.start();
    rec.stop();
    await rec.start();
    expect(deps.revokeObjectURL).toHaveBeenCalledWith('blob:1');
    rec.stop();
    rec.dispose();
    expect(deps.revokeObjectURL).toHaveBeenCalledWith('blob:2');
  });

  it('closing the view while recording releases the microphone and the clock', async () => {
    const { rec, deps, track, recorder } = setup();
    await rec.start();
    rec.dispose();
    expect(track.stopped).toBe(true);
    expect(recorder.stop).toHaveBeenCalled();
    expect(deps.clearInterval).toHaveBeenCalledWith(7);
  });

  it('a microphone granted after the view closed is released at once', async () => {
    const { rec, track, recorder } = setup();
    const starting = rec.start();
    rec.dispose();
    await starting;
    expect(track.stopped).toBe(true);
    expect(recorder.start).not.toHaveBeenCalled();
  });

  it('a refused microphone is reported', async () => {
    const { rec } = setup({ micError: new Error('Permission denied') });
    await rec.start();
    expect(rec.state.get()).toMatchObject({ phase: 'idle', error: 'Mikrofon nicht verfügbar: Permission denied' });
  });

  it('a browser without audio processing is reported and the microphone released', async () => {
    const { rec, track } = setup({ recorderStarts: false });
    await rec.start();
    expect(rec.state.get()).toMatchObject({ phase: 'idle', error: 'Mikrofon nicht verfügbar: keine Audioverarbeitung im Browser' });
    expect(track.stopped).toBe(true);
  });
});
