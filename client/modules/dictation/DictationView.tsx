// The "Diktat" page: a scratch pad for speech. The view renders the store and
// forwards keys (Space starts and stops outside text fields; Ctrl/Cmd+Enter
// copies, in the text field too); leaving the page stops every engine.
import { useEffect, useMemo, useRef } from 'preact/hooks';
import { useStore } from '../../core/store';
import type { ModuleViewProps } from '../../core/frame/module-descriptor';
import { dictationApi } from './api';
import { canImprove, createDictationStore, placeholder, statusLine, type DictationDeps, type DictationStore, type Engine, type RecorderLike } from './dictation-store';
import { ENGINES, LANGUAGES, MODELS, T } from './texts';
import './dictation.css';

/** The browser's pieces the page uses; the host's web view has recording but no speech recognition. */
export function browserDictationDeps(area: () => HTMLTextAreaElement | null): DictationDeps {
  const g = globalThis as unknown as Record<string, unknown>;
  const Recognition = (g['SpeechRecognition'] ?? g['webkitSpeechRecognition'] ?? null) as DictationDeps['Recognition'];
  const canRecord = typeof MediaRecorder === 'function' && typeof navigator.mediaDevices?.getUserMedia === 'function';
  return {
    Recognition,
    media: canRecord
      ? {
          getUserMedia: (c) => navigator.mediaDevices.getUserMedia(c),
          isTypeSupported: (t) => MediaRecorder.isTypeSupported(t),
          // The store only sets the handlers it reads (`data` of a blob event).
          createRecorder: (s, type) => new MediaRecorder(s as MediaStream, type ? { mimeType: type } : undefined) as unknown as RecorderLike,
        }
      : null,
    transcribe: (audio, lang) => dictationApi.transcribeDictation(audio, lang),
    polish: (text, model) => dictationApi.polishDictation(text, model),
    clipboard: async (text) => {
      if (!navigator.clipboard?.writeText) throw new Error('no clipboard');
      await navigator.clipboard.writeText(text);
    },
    copyFallback: () => {
      const el = area();
      if (!el) return false;
      el.select();
      try {
        return document.execCommand('copy');
      } catch {
        return false;
      }
    },
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  };
}

const inField = (t: EventTarget | null) => t instanceof HTMLElement && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT|BUTTON)$/.test(t.tagName));

export function DictationPanel({ store }: { store: DictationStore }) {
  const s = useStore(store.state);
  const running = Boolean(s.listening) || s.transcribing;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key === 'Enter') {
        e.preventDefault();
        void store.copy();
      } else if (e.key === ' ' && !e.ctrlKey && !e.metaKey && !e.altKey && !inField(e.target)) {
        e.preventDefault();
        store.toggle();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [store]);

  if (!store.supported) return <section class="v2c"><p class="v2c-unsupported">{T.unsupported}</p></section>;

  const shown = s.interim ? `${s.text}${s.text ? ' ' : ''}${s.interim}` : s.text;
  return (
    <section class="v2c" aria-label="Diktat">
      <div class="v2c-bar">
        <button
          type="button"
          class={`v2c-record${s.listening ? ' on' : ''}`}
          title={s.listening ? T.recordStop : T.recordStart}
          aria-label={s.listening ? T.recordStop : T.recordStart}
          aria-pressed={Boolean(s.listening)}
          disabled={s.transcribing}
          onClick={() => store.toggle()}
        >
          {s.listening ? '■' : '●'}
        </button>
        <span class="v2c-status" role="status">
          {statusLine(s)}
        </span>
      </div>
      <textarea
        id="v2c-text"
        class="v2c-text"
        aria-label="Diktierter Text"
        placeholder={placeholder(s)}
        value={shown}
        onInput={(e) => store.type((e.currentTarget as HTMLTextAreaElement).value)}
      />
      <div class="v2c-actions">
        <button type="button" disabled={!canImprove(s)} title={s.model === 'none' ? T.improveNoModel : T.improveTitle} onClick={() => void store.improve()}>
          {T.improve}
        </button>
        {s.raw !== null && (
          <button type="button" onClick={() => store.undo()}>
            {T.undo}
          </button>
        )}
        <button type="button" disabled={!s.text.trim()} onClick={() => void store.copy()}>
          {s.copied ? T.copied : T.copy}
        </button>
        <button type="button" disabled={!s.text.trim()} onClick={() => void store.copyAndClear()}>
          {T.copyAndClear}
        </button>
        <button type="button" disabled={!shown} onClick={() => store.clear()}>
          {T.clear}
        </button>
      </div>
      <div class="v2c-settings">
        <label>
          {T.language}{' '}
          <select value={s.lang} onChange={(e) => store.set('lang', (e.currentTarget as HTMLSelectElement).value)}>
            {LANGUAGES.map(([v, l]) => (
              <option key={v} value={v}>
                {l}
              </option>
            ))}
          </select>
        </label>
        <label title={T.engineTitle}>
          {T.engine}{' '}
          <select value={s.engine} disabled={running} onChange={(e) => store.set('engine', (e.currentTarget as HTMLSelectElement).value as Engine)}>
            {ENGINES.map(([v, l]) => (
              <option key={v} value={v} disabled={v === 'device' && !store.hasRecognition}>
                {l}
              </option>
            ))}
          </select>
        </label>
        <label title={T.modelTitle}>
          {T.model}{' '}
          <select value={s.model} onChange={(e) => store.set('model', (e.currentTarget as HTMLSelectElement).value)}>
            {MODELS.map(([v, l]) => (
              <option key={v} value={v}>
                {l}
              </option>
            ))}
          </select>
        </label>
        <label>
          <input type="checkbox" checked={s.autofix} disabled={s.model === 'none'} onChange={(e) => store.set('autofix', (e.currentTarget as HTMLInputElement).checked)} /> {T.autofix}
        </label>
        <label>
          <input type="checkbox" checked={s.autocopy} onChange={(e) => store.set('autocopy', (e.currentTarget as HTMLInputElement).checked)} /> {T.autocopy}
        </label>
      </div>
    </section>
  );
}

export function DictationView(_props: Partial<ModuleViewProps>) {
  const area = useRef<HTMLTextAreaElement | null>(null);
  const store = useMemo(() => createDictationStore(browserDictationDeps(() => area.current ?? document.querySelector<HTMLTextAreaElement>('#v2c-text'))), []);
  useEffect(() => () => store.dispose(), [store]);
  return <DictationPanel store={store} />;
}
