// The library object: sessions with the additive merge, the low-level engine
// calls, and `attach`, which puts a microphone button on a text field.
import { anyEngine, startEngine, type EngineName, type RunningEngine, type StartOptions } from './engines';
import { additiveMerge } from './merge';
import { DEFAULT_TITLE, errorMessage, LISTENING_HINT, UNSUPPORTED } from './messages';
import { STYLE_ID, STYLE_SHEET, MIC_ICON } from './style';

export interface SessionOptions {
  getValue: () => string;
  setValue: (text: string) => void;
  onStart?: () => void;
  onEnd?: () => void;
  onError?: (message: string) => void;
  lang?: string;
}

export interface AttachOptions {
  title?: string;
  lang?: string;
}

export interface DictationSession {
  engine: EngineName | null;
  stop: () => void;
}

export interface ORVDictateApi {
  attach(element: Element | null | undefined, options?: AttachOptions): HTMLButtonElement | undefined;
  attachAll(selector: string, options?: AttachOptions): HTMLButtonElement[];
  session(options: SessionOptions): boolean;
  start(options?: StartOptions): void;
  stop(): void;
  isListening(): boolean;
  available(): boolean;
  notify(message: string, kind?: string): void;
}

type TextField = HTMLInputElement | HTMLTextAreaElement;

/** Sets a field's value through its own type's setter, so view frameworks that watch the setter see the change, and tells listeners. */
export function writeField(el: TextField, text: string): void {
  const proto = Object.getPrototypeOf(el) as object;
  const setter = Object.getOwnPropertyDescriptor(proto, 'value')?.set;
  if (setter) setter.call(el, text);
  else el.value = text;
  el.dispatchEvent(new Event('input', { bubbles: true }));
  el.dispatchEvent(new Event('change', { bubbles: true }));
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function createDictate(g: any): ORVDictateApi {
  const doc: Document = g.document;
  let active: (DictationSession & { owner: unknown }) | null = null;

  const language = (lang?: string) => lang || (typeof g.ORV_STT_LANG === 'string' && g.ORV_STT_LANG) || 'de-DE';

  function start(options: StartOptions = {}, owner: unknown = null): void {
    if (active) api.stop();
    let ended = false;
    const record: DictationSession & { owner: unknown } = { engine: null, owner, stop: () => undefined };
    let running: RunningEngine | null = null;
    let stopWanted = false;
    record.stop = () => {
      if (running) running.stop();
      else stopWanted = true;
    };
    active = record;
    const safe = (fn?: (...a: never[]) => void, ...args: unknown[]) => {
      try {
        (fn as ((...a: unknown[]) => void) | undefined)?.(...args);
      } catch (err) {
        g.console?.error?.('[orv-dictate]', err);
      }
    };
    void startEngine(g, language(options.lang), {
      start: () => safe(options.onStart),
      update: (text) => {
        if (!ended) safe(options.onUpdate, text);
      },
      error: (code) => {
        if (!ended) safe(options.onError, code);
      },
      end: () => {
        if (ended) return;
        ended = true;
        if (active === record) active = null;
        safe(options.onEnd);
      },
    }).then((engine) => {
      running = engine;
      if (engine) record.engine = engine.engine;
      if (engine && stopWanted) engine.stop();
    });
  }

  /**
   * `owner` is the button a session belongs to (null for `session` callers):
   * toggling the owner's own session stops it; another one's is stopped and
   * this one starts.
   */
  function session(options: SessionOptions, owner: unknown = null): boolean {
    if (active) {
      const own = owner === null || active.owner === owner;
      api.stop();
      if (own) return false;
    }
    const report = (message: string | null) => {
      if (!message) return;
      if (options.onError) options.onError(message);
      else api.notify(message, 'error');
    };
    if (!anyEngine(g)) {
      report(UNSUPPORTED);
      return false;
    }
    const merge = additiveMerge(options.getValue());
    start(
      {
        lang: options.lang,
        onStart: () => options.onStart?.(),
        onUpdate: (text) => {
          const next = merge.next(text, options.getValue());
          if (next !== null) options.setValue(next);
        },
        onError: (code) => report(errorMessage(code)),
        onEnd: () => options.onEnd?.(),
      },
      owner,
    );
    return true;
  }

  function injectStyle(): void {
    if (doc.getElementById(STYLE_ID)) return;
    const style = doc.createElement('style');
    style.id = STYLE_ID;
    style.textContent = STYLE_SHEET;
    (doc.head || doc.documentElement).appendChild(style);
  }

  function attach(element: Element | null | undefined, options: AttachOptions = {}): HTMLButtonElement | undefined {
    if (!element || !(element instanceof g.HTMLElement)) return undefined;
    const field = element as TextField;
    if (field.getAttribute('data-orv-dictate') === '1' || !anyEngine(g)) return undefined;
    field.setAttribute('data-orv-dictate', '1');
    injectStyle();

    const wrap = doc.createElement('div');
    wrap.className = 'orv-dic-wrap';
    field.parentNode?.insertBefore(wrap, field);
    wrap.appendChild(field);
    const padding = parseFloat(g.getComputedStyle?.(field)?.paddingRight ?? '0') || 0;
    if (padding < 40) field.style.paddingRight = '40px';

    const title = options.title ?? DEFAULT_TITLE;
    const button = doc.createElement('button');
    button.type = 'button';
    button.className = 'orv-dic-btn';
    button.title = title;
    button.setAttribute('aria-label', title);
    button.setAttribute('aria-pressed', 'false');
    button.innerHTML = MIC_ICON;
    wrap.appendChild(button);
    let hint: HTMLElement | null = null;

    const listening = (on: boolean) => {
      button.classList.toggle('listening', on);
      button.setAttribute('aria-pressed', on ? 'true' : 'false');
      if (on && !hint) {
        hint = doc.createElement('span');
        hint.className = 'orv-dic-hint';
        hint.textContent = LISTENING_HINT;
        wrap.appendChild(hint);
      } else if (!on && hint) {
        hint.remove();
        hint = null;
      }
    };

    button.addEventListener('click', (event) => {
      event.preventDefault();
      if (!anyEngine(g)) {
        api.notify(UNSUPPORTED, 'error');
        return;
      }
      session(
        {
          lang: options.lang,
          getValue: () => field.value,
          setValue: (text) => writeField(field, text),
          onStart: () => listening(true),
          onEnd: () => listening(false),
        },
        button,
      );
    });
    return button;
  }

  const api: ORVDictateApi = {
    attach,
    attachAll(selector, options) {
      const out: HTMLButtonElement[] = [];
      doc.querySelectorAll(selector).forEach((el) => {
        const b = attach(el, options);
        if (b) out.push(b);
      });
      return out;
    },
    session: (options) => session(options, null),
    start: (options) => start(options),
    stop() {
      const current = active;
      active = null;
      current?.stop();
    },
    isListening: () => active !== null,
    available: () => anyEngine(g),
    notify(message) {
      if (message) g.alert?.(message);
    },
  };
  return api;
}
