import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { replaceStore } from '../../core/storage';
import { createDictationStore, statusLine, placeholder, type DictationDeps, type RecognitionLike, type RecorderLike } from './dictation-store';
import { KEYS, T } from './texts';

class FakeRecognition implements RecognitionLike {
  static last: FakeRecognition | null = null;
  lang = '';
  continuous = false;
  interimResults = false;
  onresult: RecognitionLike['onresult'] = null;
  onerror: RecognitionLike['onerror'] = null;
  onend: RecognitionLike['onend'] = null;
  started = 0;
  stopped = 0;
  constructor() {
    FakeRecognition.last = this;
  }
  start() {
    this.started++;
  }
  stop() {
    this.stopped++;
    this.onend?.();
  }
  /** A result event from `index` on. */
  results(index: number, ...rs: [string, boolean][]) {
    const results = Array.from({ length: index }, () => Object.assign([{ transcript: 'alt' }], { isFinal: true }));
    results.push(...rs.map(([t, f]) => Object.assign([{ transcript: t }], { isFinal: f })));
    this.onresult?.({ resultIndex: index, results });
  }
}

function fakeMedia() {
  const tracks = [{ stop: vi.fn() }];
  const media = {
    tracks,
    recorder: null as (RecorderLike & { chunk: (b: Blob) => void }) | null,
    type: null as string | null,
    getUserMedia: vi.fn(async () => ({ getTracks: () => tracks })),
    isTypeSupported: (t: string) => t === 'audio/webm',
    createRecorder(_s: unknown, type: string | null) {
      media.type = type;
      const rec: RecorderLike & { chunk: (b: Blob) => void } = {
        state: 'inactive',
        mimeType: type ?? '',
        ondataavailable: null,
        onstop: null,
        start() {
          rec.state = 'recording';
        },
        stop() {
          rec.state = 'inactive';
          rec.onstop?.();
        },
        chunk: (b) => rec.ondataavailable?.({ data: b }),
      };
      media.recorder = rec;
      return rec;
    },
  };
  return media;
}

let storage: Map<string, string>;
beforeEach(() => {
  storage = new Map();
  replaceStore({ getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => void storage.set(k, v), removeItem: (k) => void storage.delete(k) });
  vi.useFakeTimers();
});
afterEach(() => {
  replaceStore(undefined);
  vi.useRealTimers();
});

function make(over: Partial<DictationDeps> = {}) {
  const media = fakeMedia();
  const deps: DictationDeps = {
    Recognition: FakeRecognition,
    media,
    transcribe: vi.fn(async () => ({ text: 'vom Server' })),
    polish: vi.fn(async (t: string) => ({ text: `${t[0]!.toUpperCase()}${t.slice(1)}.` })),
    clipboard: vi.fn(async () => undefined),
    copyFallback: vi.fn(() => true),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    ...over,
  };
  const store = createDictationStore(deps);
  return { store, deps, media, s: () => store.state.get() };
}

describe('settings', () => {
  it('read their keys with defaults, and are written back as they change', () => {
    expect(make().s()).toMatchObject({ lang: 'de-DE', autocopy: false, model: 'none', autofix: false, engine: 'device' });
    expect(make({ Recognition: null }).s().engine).toBe('server');
    storage.set(KEYS.lang, 'fr-FR').set(KEYS.autocopy, '1').set(KEYS.model, 'sonnet').set(KEYS.autofix, '0').set(KEYS.engine, 'server');
    const { store, s } = make();
    expect(s()).toMatchObject({ lang: 'fr-FR', autocopy: true, model: 'sonnet', autofix: false, engine: 'server' });
    store.set('autofix', true);
    store.set('engine', 'device');
    expect([storage.get(KEYS.autofix), storage.get(KEYS.engine)]).toEqual(['1', 'device']);
  });
});

describe('device engine', () => {
  it('appends finals from the first changed result, shows interim, and the end clears interim and copies when asked', async () => {
    storage.set(KEYS.autocopy, '1');
    const { store, s, deps } = make();
    store.type('Anfang');
    store.start();
    const rec = FakeRecognition.last!;
    expect([rec.lang, rec.continuous, rec.interimResults, s().listening]).toEqual(['de-DE', true, true, 'device']);
    rec.results(0, ['hallo', false]);
    expect([s().text, s().interim, statusLine(s())]).toEqual(['Anfang', 'hallo', '● live · 2 Wörter']);
    rec.results(0, ['hallo welt', true], [' und', false]);
    rec.results(1, ['und so', false]);
    expect([s().text, s().interim]).toEqual(['Anfang hallo welt', 'und so']);
    store.start(); // ignored while listening
    expect(rec.started).toBe(1);
    store.toggle();
    expect([s().listening, s().interim]).toEqual([null, '']);
    await vi.advanceTimersByTimeAsync(50);
    expect(deps.clipboard).toHaveBeenCalledWith('Anfang hallo welt');
    expect(s().copied).toBe(true);
    await vi.advanceTimersByTimeAsync(1500);
    expect(s().copied).toBe(false);
  });

  it('an error shows its code, else "Fehler", and ends listening', () => {
    const { store, s } = make();
    store.start();
    FakeRecognition.last!.onerror!({ error: 'network' });
    expect([s().listening, statusLine(s())]).toEqual([null, 'Fehler: network']);
    store.start();
    FakeRecognition.last!.onerror!({});
    expect(s().error).toBe('Fehler');
  });
});

describe('server engine', () => {
  it('records the first supported type, transcribes on stop and auto-improves, then copies', async () => {
    storage.set(KEYS.engine, 'server').set(KEYS.model, 'haiku').set(KEYS.autofix, '1').set(KEYS.autocopy, '1');
    const { store, s, deps, media } = make();
    store.start();
    await vi.advanceTimersByTimeAsync(0);
    expect([media.type, s().listening, statusLine(s()), placeholder(s())]).toEqual(['audio/webm', 'server', '● nimmt auf', T.placeholderServer]);
    media.recorder!.chunk(new Blob(['abc']));
    let finish!: (v: { text: string }) => void;
    vi.mocked(deps.transcribe).mockImplementationOnce(() => new Promise((r) => (finish = r)));
    store.stop();
    expect(media.tracks[0]!.stop).toHaveBeenCalled();
    expect([s().listening, statusLine(s())]).toEqual([null, 'Wird auf dem Orvo-Server erkannt …']);
    store.start(); // ignored while the server transcribes
    expect(media.getUserMedia).toHaveBeenCalledOnce();
    finish({ text: ' hallo welt ' });
    await vi.advanceTimersByTimeAsync(50);
    expect(deps.polish).toHaveBeenCalledWith('hallo welt', 'haiku');
    expect([s().text, s().raw, statusLine(s())]).toEqual(['Hallo welt.', 'hallo welt', 'verbessert · 2 Wörter · bereit']);
    expect(deps.clipboard).toHaveBeenCalledWith('Hallo welt.');
    store.undo();
    expect([s().text, s().raw]).toEqual(['hallo welt', null]);
  });

  it.each<[string, Partial<DictationDeps>, (m: ReturnType<typeof fakeMedia>) => void, string]>([
    ['a refused microphone', { media: { ...fakeMedia(), getUserMedia: () => Promise.reject(new Error('denied')) } }, () => undefined, T.micRefused],
    ['an empty recording', {}, () => undefined, T.nothingRecorded],
    ['an empty answer', { transcribe: async () => ({ text: '  ' }) }, (m) => m.recorder!.chunk(new Blob(['x'])), T.nothingHeard],
    ['a service error', { transcribe: () => Promise.reject(new Error('Die Aufnahme ist zu groß (höchstens 25 MB).')) }, (m) => m.recorder!.chunk(new Blob(['x'])), 'Die Aufnahme ist zu groß (höchstens 25 MB).'],
    ['a failure without a message', { transcribe: () => Promise.reject(new Error('')) }, (m) => m.recorder!.chunk(new Blob(['x'])), T.transferFailed],
  ])('%s shows its error', async (_name, over, record, error) => {
    const { store, s, media } = make({ Recognition: null, ...over });
    store.start();
    await vi.advanceTimersByTimeAsync(0);
    record(media);
    store.stop();
    await vi.advanceTimersByTimeAsync(0);
    expect([s().listening, s().transcribing, s().error]).toEqual([null, false, error]);
  });

  it('leaving the page stops the recorder and releases the microphone without transcribing', async () => {
    const { store, media, deps } = make({ Recognition: null });
    store.start();
    await vi.advanceTimersByTimeAsync(0);
    media.recorder!.chunk(new Blob(['x']));
    store.dispose();
    expect(media.tracks[0]!.stop).toHaveBeenCalled();
    expect(media.recorder!.state).toBe('inactive');
    expect(deps.transcribe).not.toHaveBeenCalled();
  });
});

describe('improve and copy', () => {
  it('improve needs text, a model and nothing running; failures show the message or the fixed text, and an automatic run still copies', async () => {
    const { store, s, deps } = make();
    store.type('hallo');
    await store.improve();
    expect(deps.polish).not.toHaveBeenCalled(); // model "none"
    store.set('model', 'sonnet');
    vi.mocked(deps.polish).mockRejectedValueOnce(new Error(''));
    await store.improve();
    expect(s().error).toBe(T.improveFailed);
    store.set('autocopy', true);
    vi.mocked(deps.polish).mockRejectedValueOnce(new Error('Unbekanntes Modell'));
    await store.improve(true);
    expect([s().error, s().text]).toEqual(['Unbekanntes Modell', 'hallo']);
    expect(deps.clipboard).toHaveBeenCalledWith('hallo');
  });

  it('a refused clipboard falls back to the copy command; copy and clear empties the field', async () => {
    const { store, s, deps } = make({ clipboard: () => Promise.reject(new Error('denied')) });
    store.type('  Text  ');
    await store.copyAndClear();
    expect(deps.copyFallback).toHaveBeenCalledOnce();
    expect([s().copied, s().text]).toEqual([true, '']);
    expect(statusLine(s())).toBe(T.emptyHint);
  });

  it('typing replaces the text and drops interim and undo text', async () => {
    const { store, s } = make();
    store.set('model', 'haiku');
    store.type('eins');
    await store.improve();
    expect(s().raw).toBe('eins');
    store.type('zwei drei');
    expect([s().text, s().raw, statusLine(s())]).toEqual(['zwei drei', null, '2 Wörter · bereit']);
  });
});

it('without recognition and without recording nothing is supported', () => {
  expect(make({ Recognition: null, media: null }).store.supported).toBe(false);
});
