// The three speech engines and the choice between them. Each reports the
// full text heard since it started; none throws to its caller.
import { readServerAnswer, uploadName } from './answer';

export type EngineName = 'native' | 'web' | 'server';

export interface StartOptions {
  lang?: string;
  onStart?: () => void;
  onUpdate?: (fullText: string) => void;
  onEnd?: () => void;
  onError?: (code: string) => void;
}

/** Callbacks an engine calls; `end` at most once, and only as the last call. */
interface Sink {
  start(): void;
  update(text: string): void;
  error(code: string): void;
  end(): void;
}

export interface RunningEngine {
  engine: EngineName;
  stop(): void;
}

/* The page globals the engines read; typed loosely, since any page may hold anything there. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Globals = any;

interface SpeechPlugin {
  isAvailable?: () => Promise<unknown>;
  requestPermission?: () => Promise<unknown>;
  start: (o: { language: string }) => Promise<unknown>;
  stop?: () => Promise<unknown>;
  addListener: (event: string, cb: (data: unknown) => void) => unknown;
}

export function speechPlugin(g: Globals): SpeechPlugin | null {
  const p = g.OrvoRelayShell?.Plugins?.BrennaSpeech;
  return p && typeof p.start === 'function' && typeof p.addListener === 'function' ? p : null;
}

export function recognitionClass(g: Globals): (new () => Globals) | null {
  return g.SpeechRecognition || g.webkitSpeechRecognition || null;
}

export const isSamsungInternet = (g: Globals) => /SamsungBrowser/.test(String(g.navigator?.userAgent ?? ''));

export function canRecord(g: Globals): boolean {
  return typeof g.MediaRecorder === 'function' && typeof g.navigator?.mediaDevices?.getUserMedia === 'function';
}

export function serverUrl(g: Globals): string | null {
  return typeof g.ORV_STT_URL === 'string' && g.ORV_STT_URL ? g.ORV_STT_URL : null;
}

const refused = (v: unknown) => v === false || (v !== null && typeof v === 'object' && (v as Record<string, unknown>)['granted'] === false);
const available = (v: unknown) =>
  v === true || (v !== null && typeof v === 'object' && ((v as Record<string, unknown>)['available'] === true || (v as Record<string, unknown>)['value'] === true));

const textOf = (data: unknown): string => {
  if (typeof data === 'string') return data;
  const d = data && typeof data === 'object' ? (data as Record<string, unknown>) : {};
  const t = d['text'] ?? (Array.isArray(d['matches']) ? d['matches'][0] : undefined);
  return typeof t === 'string' ? t : '';
};

/** A handle to the native plug-in's session, or null when the plug-in is unavailable (the caller then takes the web engine). */
async function startNative(plugin: SpeechPlugin, lang: string, sink: Sink, g: Globals): Promise<RunningEngine | 'fallback' | 'failed'> {
  const handles: unknown[] = [];
  const removeAll = () => {
    for (const h of handles.splice(0)) {
      try {
        void (h as { remove?: () => unknown })?.remove?.();
      } catch {
        /* a listener that cannot be removed is gone with the plug-in */
      }
    }
  };
  try {
    if (plugin.isAvailable && !available(await plugin.isAvailable())) return 'fallback';
    if (plugin.requestPermission && refused(await plugin.requestPermission())) {
      sink.error('not-allowed');
      sink.end();
      return 'failed';
    }
    const listen = async (event: string, cb: (data: unknown) => void) => handles.push(await plugin.addListener(event, cb));
    const report = (data: unknown) => {
      const t = textOf(data);
      if (t.trim()) sink.update(t);
    };
    await listen('partial', report);
    await listen('final', report);
    await listen('error', (data) => {
      const code = data && typeof data === 'object' ? (data as Record<string, unknown>)['code'] : undefined;
      removeAll();
      sink.error(typeof code === 'string' && code ? code : 'native-error');
      sink.end();
    });
    await listen('end', () => {
      removeAll();
      sink.end();
    });
    await plugin.start({ language: lang });
    sink.start();
    return {
      engine: 'native',
      stop() {
        // Listeners first: the plug-in sends an empty final on stop, which must not reach the field.
        removeAll();
        void Promise.resolve()
          .then(() => plugin.stop?.())
          .catch(() => undefined);
        sink.end();
      },
    };
  } catch (err) {
    removeAll();
    g.console?.warn?.('[orv-dictate] native speech failed, using the browser', err);
    return 'fallback';
  }
}

function startWeb(Recognition: new () => Globals, lang: string, sink: Sink): RunningEngine {
  const rec = new Recognition();
  rec.lang = lang;
  rec.continuous = true;
  rec.interimResults = true;
  rec.onresult = (event: Globals) => {
    const finals: string[] = [];
    let interim = '';
    const results = event.results ?? [];
    for (let i = 0; i < results.length; i++) {
      const r = results[i];
      const t = String(r?.[0]?.transcript ?? '');
      if (r?.isFinal) {
        if (t.trim()) finals.push(t.trim());
      } else interim += t;
    }
    const text = `${finals.join(' ')}${interim.trim() ? ` ${interim.trim()}` : ''}`.trim();
    if (text) sink.update(text);
  };
  rec.onerror = (event: Globals) => sink.error(String(event?.error || 'unknown'));
  rec.onend = () => sink.end();
  rec.onstart = () => sink.start();
  try {
    rec.start();
  } catch {
    sink.error('start-failed');
    sink.end();
  }
  return {
    engine: 'web',
    stop() {
      rec.onresult = null;
      try {
        rec.stop();
      } catch {
        sink.end();
      }
    },
  };
}

const SERVER_TYPES = ['audio/mp4', 'audio/webm;codecs=opus', 'audio/webm', 'audio/ogg'];

const extra = (v: unknown): Record<string, unknown> => {
  try {
    const o = typeof v === 'function' ? (v as () => unknown)() : v;
    return o && typeof o === 'object' ? (o as Record<string, unknown>) : {};
  } catch {
    return {};
  }
};

function startServer(g: Globals, url: string, lang: string, sink: Sink): RunningEngine {
  let recorder: Globals = null;
  let stream: Globals = null;
  let stopped = false;
  const chunks: Blob[] = [];
  const release = () => stream?.getTracks?.().forEach((t: Globals) => t.stop());

  const upload = async (blob: Blob) => {
    const form = new g.FormData();
    form.append('audio', blob, uploadName(blob.type || recorder?.mimeType || ''));
    form.append('lang', lang);
    for (const [k, v] of Object.entries(extra(g.ORV_STT_FIELDS))) form.append(k, String(v));
    const headers: Record<string, string> = {};
    for (const [k, v] of Object.entries(extra(g.ORV_STT_HEADERS))) headers[k] = String(v);
    let res: Globals;
    try {
      res = await g.fetch(url, { method: 'POST', body: form, headers, credentials: 'include' });
    } catch {
      sink.error('network');
      return;
    }
    let body: unknown = null;
    try {
      body = await res.json();
    } catch {
      body = res.ok ? null : { error: true };
    }
    const result = readServerAnswer(body);
    if ('text' in result) sink.update(result.text);
    else sink.error(!res.ok && result.code === 'no-speech' ? 'server' : result.code);
  };

  const finish = async () => {
    release();
    const blob = new g.Blob(chunks, { type: recorder?.mimeType || '' }) as Blob;
    if (blob.size === 0) sink.error('no-speech');
    else await upload(blob);
    // Only now: the button keeps its listening look through the upload.
    sink.end();
  };

  void (async () => {
    try {
      stream = await g.navigator.mediaDevices.getUserMedia({ audio: true });
    } catch {
      sink.error('not-allowed');
      sink.end();
      return;
    }
    if (stopped) {
      release();
      sink.end();
      return;
    }
    const type = SERVER_TYPES.find((t) => g.MediaRecorder.isTypeSupported?.(t));
    try {
      recorder = type ? new g.MediaRecorder(stream, { mimeType: type }) : new g.MediaRecorder(stream);
      recorder.ondataavailable = (e: Globals) => {
        if (e.data?.size) chunks.push(e.data);
      };
      recorder.onstop = () => void finish();
      recorder.start();
    } catch {
      release();
      sink.error('start-failed');
      sink.end();
      return;
    }
    sink.start();
  })();

  return {
    engine: 'server',
    stop() {
      if (stopped) return;
      stopped = true;
      if (recorder && recorder.state !== 'inactive') recorder.stop();
    },
  };
}

/**
 * Starts the first engine that exists here: the native plug-in, browser
 * recognition (not on Samsung Internet, whose recognition misbehaves), the
 * server when configured, then browser recognition even on Samsung Internet.
 * Resolves to the running engine, or null when none could start (the error
 * has then been reported).
 */
export async function startEngine(g: Globals, lang: string, sink: Sink): Promise<RunningEngine | null> {
  const plugin = speechPlugin(g);
  if (plugin) {
    const native = await startNative(plugin, lang, sink, g);
    if (native === 'failed') return null;
    if (native !== 'fallback') return native;
  }
  const Recognition = recognitionClass(g);
  if (Recognition && !isSamsungInternet(g)) return startWeb(Recognition, lang, sink);
  const url = serverUrl(g);
  if (url && canRecord(g)) return startServer(g, url, lang, sink);
  if (Recognition) return startWeb(Recognition, lang, sink);
  sink.error('unsupported');
  sink.end();
  return null;
}

/** Whether any engine could run here. */
export function anyEngine(g: Globals): boolean {
  return Boolean(speechPlugin(g) || recognitionClass(g) || (serverUrl(g) && canRecord(g)));
}
