// The dictation page's view model: settings, the two engines (the browser's
// live recognition and a recording the service transcribes), the follow-up
// after new text (improve and/or copy), improve with undo, copy with the
// clipboard's fallback, and the status line. Tested without a DOM; the view
// only renders it and forwards keys.
import { readText, writeText } from '../../core/storage';
import { createStore, type ReadableStore } from '../../core/store';
import { KEYS, T } from './texts';

export type Engine = 'device' | 'server';

export interface DictationState {
  text: string;
  interim: string;
  listening: Engine | null;
  transcribing: boolean;
  improving: boolean;
  /** The text before the last improvement, for undo. */
  raw: string | null;
  copied: boolean;
  error: string | null;
  lang: string;
  autocopy: boolean;
  model: string;
  autofix: boolean;
  engine: Engine;
}

/* Browser objects, as loosely as the page uses them. */
export interface RecognitionLike {
  lang: string;
  continuous: boolean;
  interimResults: boolean;
  onresult: ((e: { resultIndex: number; results: ArrayLike<ArrayLike<{ transcript: string }> & { isFinal: boolean }> }) => void) | null;
  onerror: ((e: { error?: string }) => void) | null;
  onend: (() => void) | null;
  start(): void;
  stop(): void;
  abort?(): void;
}
export interface StreamLike {
  getTracks(): { stop(): void }[];
}
export interface RecorderLike {
  state: string;
  mimeType: string;
  ondataavailable: ((e: { data: Blob }) => void) | null;
  onstop: (() => void) | null;
  start(): void;
  stop(): void;
}

export interface DictationDeps {
  /** The browser's speech recognition, or null (the host's web view has none). */
  Recognition: (new () => RecognitionLike) | null;
  /** Null where the browser cannot record. */
  media: {
    getUserMedia(c: MediaStreamConstraints): Promise<StreamLike>;
    isTypeSupported(type: string): boolean;
    createRecorder(stream: StreamLike, mimeType: string | null): RecorderLike;
  } | null;
  transcribe(audio: Blob, lang: string): Promise<{ text?: string }>;
  polish(text: string, model: string): Promise<{ text?: string }>;
  /** Writes to the clipboard; rejects when refused. */
  clipboard(text: string): Promise<void>;
  /** The document's copy command on the selected text area; whether it copied. */
  copyFallback(): boolean;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface DictationStore {
  readonly state: ReadableStore<DictationState>;
  readonly supported: boolean;
  readonly hasRecognition: boolean;
  start(): void;
  stop(): void;
  toggle(): void;
  type(text: string): void;
  improve(auto?: boolean): Promise<void>;
  undo(): void;
  copy(): Promise<void>;
  copyAndClear(): Promise<void>;
  clear(): void;
  set<K extends 'lang' | 'autocopy' | 'model' | 'autofix' | 'engine'>(key: K, value: DictationState[K]): void;
  dispose(): void;
}

const RECORDER_TYPES = ['audio/webm;codecs=opus', 'audio/webm', 'audio/mp4', 'audio/ogg'];
const FOLLOW_UP_MS = 50;
const COPIED_MS = 1500;

const spoken = (s: Pick<DictationState, 'text' | 'interim'>) => `${s.text} ${s.interim}`.trim();
export const wordCount = (s: Pick<DictationState, 'text' | 'interim'>) => spoken(s).split(/\s+/).filter(Boolean).length;
const messageOf = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : fallback);
const joined = (a: string, b: string) => (a ? `${a} ${b}` : b);

export function canImprove(s: DictationState): boolean {
  return Boolean(spoken(s)) && s.model !== 'none' && !s.listening && !s.transcribing && !s.improving;
}

export function statusLine(s: DictationState): string {
  if (s.transcribing) return T.transcribing;
  if (s.improving) return T.improving;
  if (s.listening === 'server') return T.recordingServer;
  const n = wordCount(s);
  if (s.listening === 'device') return T.recordingLive + (n ? T.words(n) : '');
  if (s.error) return T.error(s.error);
  if (!n) return T.emptyHint;
  return (s.raw !== null ? T.improved : '') + T.ready(n);
}

export function placeholder(s: DictationState): string {
  if (s.listening === 'server') return T.placeholderServer;
  if (s.listening === 'device') return T.placeholderLive;
  return T.placeholderIdle;
}

export function createDictationStore(deps: DictationDeps): DictationStore {
  const hasRecognition = deps.Recognition !== null;
  const flag = (key: string) => readText(key) === '1';
  const storedEngine = readText(KEYS.engine);
  const state = createStore<DictationState>({
    text: '',
    interim: '',
    listening: null,
    transcribing: false,
    improving: false,
    raw: null,
    copied: false,
    error: null,
    lang: readText(KEYS.lang) || 'de-DE',
    autocopy: flag(KEYS.autocopy),
    model: readText(KEYS.model) || 'none',
    autofix: flag(KEYS.autofix),
    engine: storedEngine === 'device' || storedEngine === 'server' ? storedEngine : hasRecognition ? 'device' : 'server',
  });
  const patch = (p: Partial<DictationState>) => state.update((s) => ({ ...s, ...p }));
  const timers = new Set<unknown>();
  const later = (fn: () => void, ms: number) => {
    const h = deps.setTimeout(() => {
      timers.delete(h);
      fn();
    }, ms);
    timers.add(h);
    return h;
  };
  let recognition: RecognitionLike | null = null;
  let recorder: RecorderLike | null = null;
  let stream: StreamLike | null = null;
  let copiedTimer: unknown = null;
  let disposed = false;

  const releaseMic = () => {
    for (const t of stream?.getTracks() ?? []) t.stop();
    stream = null;
  };

  function stopEngines(): void {
    if (recognition) {
      const r = recognition;
      recognition = null;
      r.onresult = null;
      r.onerror = null;
      r.onend = null;
      try {
        r.stop();
      } catch {
        /* already stopped */
      }
    }
    if (recorder) {
      const r = recorder;
      recorder = null;
      r.onstop = null;
      r.ondataavailable = null;
      if (r.state !== 'inactive') r.stop();
    }
    releaseMic();
  }

  function followUp(): void {
    const s = state.get();
    if (s.autofix && s.model !== 'none') {
      later(() => void store.improve(true), FOLLOW_UP_MS);
    } else if (s.autocopy) {
      later(() => void store.copy(), FOLLOW_UP_MS);
    }
  }

  function startDevice(): void {
    const rec = new deps.Recognition!();
    recognition = rec;
    rec.lang = state.get().lang;
    rec.continuous = true;
    rec.interimResults = true;
    rec.onresult = (e) => {
      let text = state.get().text;
      let interim = '';
      for (let i = e.resultIndex; i < e.results.length; i++) {
        const r = e.results[i]!;
        const t = r[0]?.transcript ?? '';
        if (r.isFinal) {
          if (t.trim()) text = joined(text, t.trim());
        } else interim += t;
      }
      patch({ text, interim: interim.trim() });
    };
    rec.onerror = (e) => {
      patch({ error: e.error || T.genericError, listening: null });
    };
    rec.onend = () => {
      if (recognition !== rec) return;
      recognition = null;
      patch({ interim: '', listening: null });
      if (state.get().text.trim()) followUp();
    };
    patch({ listening: 'device' });
    try {
      rec.start();
    } catch (e) {
      recognition = null;
      patch({ listening: null, error: messageOf(e, T.genericError) });
    }
  }

  async function startServer(): Promise<void> {
    const media = deps.media!;
    patch({ listening: 'server' });
    let opened: StreamLike;
    try {
      opened = await media.getUserMedia({ audio: true });
    } catch {
      if (!disposed) patch({ listening: null, error: T.micRefused });
      return;
    }
    if (disposed || state.get().listening !== 'server') {
      for (const t of opened.getTracks()) t.stop();
      return;
    }
    stream = opened;
    const type = RECORDER_TYPES.find((t) => media.isTypeSupported(t)) ?? null;
    const rec = media.createRecorder(opened, type);
    recorder = rec;
    const chunks: Blob[] = [];
    rec.ondataavailable = (e) => {
      if (e.data.size) chunks.push(e.data);
    };
    rec.onstop = () => {
      recorder = null;
      releaseMic();
      void transcribe(new Blob(chunks, { type: rec.mimeType || type || '' }));
    };
    rec.start();
  }

  async function transcribe(blob: Blob): Promise<void> {
    if (blob.size === 0) {
      patch({ listening: null, error: T.nothingRecorded });
      return;
    }
    patch({ listening: null, transcribing: true });
    try {
      const res = await deps.transcribe(blob, state.get().lang);
      if (disposed) return;
      const text = (res.text ?? '').trim();
      if (text) {
        patch({ transcribing: false, text: joined(state.get().text.trim(), text) });
        followUp();
      } else patch({ transcribing: false, error: T.nothingHeard });
    } catch (e) {
      if (!disposed) patch({ transcribing: false, error: messageOf(e, T.transferFailed) });
    }
  }

  const store: DictationStore = {
    state,
    supported: hasRecognition || deps.media !== null,
    hasRecognition,
    start() {
      const s = state.get();
      if (!store.supported || s.listening || s.transcribing) return;
      stopEngines();
      patch({ error: null, copied: false, raw: null });
      if (s.engine === 'server' || !hasRecognition) {
        if (deps.media) void startServer();
        else patch({ error: T.micRefused });
      } else startDevice();
    },
    stop() {
      const s = state.get();
      if (s.listening === 'device' && recognition) {
        // The end event brings the last words and runs the follow-up.
        recognition.stop();
      } else if (s.listening === 'server') {
        if (recorder && recorder.state !== 'inactive') recorder.stop();
        else {
          // Stopped while the microphone was still opening.
          releaseMic();
          patch({ listening: null });
        }
      }
    },
    toggle() {
      if (state.get().listening) store.stop();
      else store.start();
    },
    type(text) {
      patch({ text, interim: '', raw: null });
    },
    async improve(auto = false) {
      const s = state.get();
      if (!canImprove(s)) return;
      const text = spoken(s);
      patch({ improving: true, error: null });
      try {
        const res = await deps.polish(text, s.model);
        if (disposed) return;
        const better = (res.text ?? '').trim();
        if (better) {
          patch({ improving: false, text: better, interim: '', raw: text });
        } else patch({ improving: false });
      } catch (e) {
        if (disposed) return;
        patch({ improving: false, error: messageOf(e, T.improveFailed) });
      }
      // An automatic run copies even when the improvement failed: the raw text is still wanted.
      if (auto && state.get().autocopy) await store.copy();
    },
    undo() {
      const { raw } = state.get();
      if (raw !== null) patch({ text: raw, interim: '', raw: null });
    },
    async copy() {
      const text = state.get().text.trim();
      if (!text) return;
      let copied = false;
      try {
        await deps.clipboard(text);
        copied = true;
      } catch {
        copied = deps.copyFallback();
      }
      if (!copied || disposed) return;
      patch({ copied: true });
      if (copiedTimer !== null) deps.clearTimeout(copiedTimer);
      copiedTimer = later(() => {
        copiedTimer = null;
        patch({ copied: false });
      }, COPIED_MS);
    },
    async copyAndClear() {
      await store.copy();
      store.clear();
    },
    clear() {
      patch({ text: '', interim: '', raw: null });
    },
    set(key, value) {
      patch({ [key]: value } as Partial<DictationState>);
      const stored = typeof value === 'boolean' ? (value ? '1' : '0') : String(value);
      writeText(KEYS[key], stored);
    },
    dispose() {
      disposed = true;
      stopEngines();
      for (const t of timers) deps.clearTimeout(t);
      timers.clear();
    },
  };
  return store;
}
