import { describe, expect, it, vi } from 'vitest';
import { readServerAnswer, uploadName } from './answer';
import { createDictate, writeField } from './dictate';
import { additiveMerge } from './merge';
import { errorMessage, UNSUPPORTED } from './messages';

/** Feeds a merge the engine's reports in order; the field follows what it writes. */
function replay(initial: string, reports: string[]): string {
  const merge = additiveMerge(initial);
  let field = initial;
  for (const r of reports) field = merge.next(r, field) ?? field;
  return field;
}

describe('additive merge', () => {
  it.each<[string, string, string[], string]>([
    ['appends to what the field held', 'Notiz:', ['Hallo', 'Hallo Welt'], 'Notiz: Hallo Welt'],
    ['an interim revision "Betonier" → "Beton" replaces, never duplicates', '', ['Betonier', 'Beton', 'Beton wird'], 'Beton wird'],
    ['a restart with a short first word keeps the earlier text and goes on after it', '', ['heute gießen wir den Beton', 'und', 'und morgen'], 'heute gießen wir den Beton und morgen'],
    ['a much shorter text that starts the last one is a revision, not a restart', '', ['Heute, gießen wir den Beton', 'heute'], 'heute'],
    ['an empty final on stop never clears the field', 'alt', ['neu', '', '   '], 'alt neu'],
  ])('%s', (_name, initial, reports, expected) => {
    expect(replay(initial, reports)).toBe(expected);
  });
});

describe('server answers and errors', () => {
  it.each<[string, unknown, ReturnType<typeof readServerAnswer>]>([
    ['{data:{text}}', { data: { text: ' Hallo ' } }, { text: 'Hallo' }],
    ['{text}', { text: 'Hallo' }, { text: 'Hallo' }],
    ['text wins over data.text', { text: 'a', data: { text: 'b' } }, { text: 'a' }],
    ['{errors:[…]}', { errors: ['x'] }, { code: 'server' }],
    ['{error}', { error: 'kaputt' }, { code: 'server' }],
    ['empty errors and no text', { errors: [], text: '  ' }, { code: 'no-speech' }],
    ['not an object', 'Hallo', { code: 'no-speech' }],
  ])('%s', (_name, body, expected) => {
    expect(readServerAnswer(body)).toEqual(expected);
  });

  it.each([
    ['audio/mp4', 'diktat.m4a'],
    ['audio/ogg;codecs=opus', 'diktat.ogg'],
    ['audio/webm;codecs=opus', 'diktat.webm'],
    ['', 'diktat.webm'],
  ])('a %s recording is uploaded as %s', (type, name) => expect(uploadName(type)).toBe(name));

  it.each<[string, string | null]>([
    ['not-allowed', 'Mikrofon-Zugriff blockiert. Bitte in den Browser-/App-Einstellungen erlauben — oder einfach tippen.'],
    ['service-not-allowed', 'Mikrofon-Zugriff blockiert. Bitte in den Browser-/App-Einstellungen erlauben — oder einfach tippen.'],
    ['network', 'Diktat-Dienst nicht erreichbar (Netzwerk). Bitte erneut versuchen oder tippen.'],
    ['no-speech', 'Nichts verstanden — bitte näher ans Mikro und noch einmal auf das Mikro-Symbol tippen.'],
    ['audio-capture', 'Kein Mikrofon gefunden.'],
    ['aborted', null],
    ['language-not-supported', 'Diktat-Sprache wird von diesem Browser nicht unterstützt.'],
    ['server', 'Spracherkennung-Server nicht erreichbar. Bitte erneut versuchen oder tippen.'],
    ['unsupported', UNSUPPORTED],
    ['bad-grammar', 'Diktat in diesem Browser nicht möglich (bad-grammar). Bitte tippen.'],
    ['', 'Diktat in diesem Browser nicht möglich (unbekannt). Bitte tippen.'],
    ['constructor', 'Diktat in diesem Browser nicht möglich (constructor). Bitte tippen.'],
  ])('error %j', (code, text) => expect(errorMessage(code)).toBe(text));
});

/** A browser recognition the test drives: the last one created is `current`. */
class FakeRecognition {
  static current: FakeRecognition | null = null;
  lang = '';
  continuous = false;
  interimResults = false;
  onresult: ((e: unknown) => void) | null = null;
  onerror: ((e: unknown) => void) | null = null;
  onend: (() => void) | null = null;
  onstart: (() => void) | null = null;
  stopped = false;
  constructor() {
    FakeRecognition.current = this;
  }
  start() {
    queueMicrotask(() => this.onstart?.());
  }
  stop() {
    this.stopped = true;
    // Browsers deliver a last (here: empty) result and then the end.
    this.onresult?.({ results: [Object.assign([{ transcript: '' }], { isFinal: true })] });
    this.onend?.();
  }
  /** A result event: [transcript, final] per result since the start. */
  say(...results: [string, boolean][]) {
    this.onresult?.({ results: results.map(([t, f]) => Object.assign([{ transcript: t }], { isFinal: f })) });
  }
}

const flush = () => new Promise((r) => setTimeout(r, 0));

function page(globals: Record<string, unknown> = {}) {
  const g = Object.assign(Object.create(window), { document, alert: vi.fn(), webkitSpeechRecognition: FakeRecognition }, globals);
  return { g, api: createDictate(g) };
}

describe('session', () => {
  it('writes over the text present at start, survives a restart, and an empty final on stop keeps the text', async () => {
    const { api } = page();
    let value = 'Vorher.';
    const onEnd = vi.fn();
    expect(api.session({ getValue: () => value, setValue: (t) => (value = t), onEnd })).toBe(true);
    await flush();
    const rec = FakeRecognition.current!;
    expect([rec.lang, rec.continuous, rec.interimResults]).toEqual(['de-DE', true, true]);
    rec.say(['Betonier', false]);
    rec.say(['Beton', false]);
    expect(value).toBe('Vorher. Beton');
    rec.say(['Beton wird heute gegossen', true], [' und', false]);
    expect(value).toBe('Vorher. Beton wird heute gegossen und');
    rec.say(['ja', false]); // the engine restarted
    expect(value).toBe('Vorher. Beton wird heute gegossen und ja');
    expect(api.isListening()).toBe(true);
    // A second session call stops the running one.
    expect(api.session({ getValue: () => value, setValue: (t) => (value = t) })).toBe(false);
    expect(rec.stopped).toBe(true);
    expect(value).toBe('Vorher. Beton wird heute gegossen und ja');
    expect(onEnd).toHaveBeenCalledOnce();
    expect(api.isListening()).toBe(false);
  });

  it('errors reach onError as text, then onEnd; without onError they go to notify', async () => {
    const { g, api } = page();
    const seen: string[] = [];
    api.session({ getValue: () => '', setValue: () => undefined, onError: (m) => seen.push(m), onEnd: () => seen.push('end') });
    await flush();
    FakeRecognition.current!.onerror?.({ error: 'not-allowed' });
    FakeRecognition.current!.onend?.();
    expect(seen).toEqual([errorMessage('not-allowed'), 'end']);

    api.session({ getValue: () => '', setValue: () => undefined });
    await flush();
    FakeRecognition.current!.onerror?.({ error: 'aborted' });
    FakeRecognition.current!.onerror?.({ error: 'network' });
    expect(g.alert).toHaveBeenCalledExactlyOnceWith(errorMessage('network'));
  });

  it('with no engine at all it says so and starts nothing', () => {
    const { g, api } = page({ webkitSpeechRecognition: undefined, SpeechRecognition: undefined });
    const onError = vi.fn();
    expect(api.available()).toBe(false);
    expect(api.session({ getValue: () => '', setValue: () => undefined, onError })).toBe(false);
    expect(onError).toHaveBeenCalledWith(UNSUPPORTED);
    expect(api.attach(document.createElement('input'))).toBeUndefined();
    expect(g.alert).not.toHaveBeenCalled();
  });

  it('a failing native plug-in falls back to browser recognition', async () => {
    const warn = vi.fn();
    const plugin = { isAvailable: async () => ({ available: true }), requestPermission: async () => ({ granted: true }), addListener: async () => ({ remove() {} }), start: async () => Promise.reject(new Error('kaputt')) };
    const { api } = page({ OrvoRelayShell: { Plugins: { BrennaSpeech: plugin } }, console: { warn } });
    FakeRecognition.current = null;
    api.session({ getValue: () => '', setValue: () => undefined });
    await flush();
    expect(FakeRecognition.current).not.toBeNull();
    expect(warn).toHaveBeenCalled();
  });

  it('native: an empty final sent on stop cannot wipe the text', async () => {
    const listeners = new Map<string, (d: unknown) => void>();
    const plugin = {
      isAvailable: async () => ({ available: true }),
      requestPermission: async () => ({ granted: true }),
      addListener: async (event: string, cb: (d: unknown) => void) => {
        listeners.set(event, cb);
        return { remove: () => listeners.delete(event) };
      },
      start: async () => undefined,
      stop: async () => listeners.get('final')?.({ text: '' }),
    };
    const { api } = page({ OrvoRelayShell: { Plugins: { BrennaSpeech: plugin } } });
    let value = '';
    api.session({ getValue: () => value, setValue: (t) => (value = t) });
    await flush();
    listeners.get('partial')!({ text: 'Guten' });
    listeners.get('final')!({ text: 'Guten Morgen' });
    api.stop();
    await flush();
    expect(value).toBe('Guten Morgen');
    expect(listeners.size).toBe(0);
  });
});

describe('attach', () => {
  it('writes through the element type setter and fires input and change; a second attach does nothing', async () => {
    document.body.innerHTML = '<form><textarea id="t">alt</textarea></form>';
    const field = document.getElementById('t') as HTMLTextAreaElement;
    const seen: string[] = [];
    field.form!.addEventListener('input', () => seen.push(`input:${field.value}`));
    field.form!.addEventListener('change', () => seen.push('change'));
    const { api } = page();
    const button = api.attach(field)!;
    expect(button.title).toBe('Diktieren — statt tippen einfach sprechen');
    expect(api.attach(field)).toBeUndefined();
    expect(document.querySelectorAll('#orv-dic-css')).toHaveLength(1);
    expect(field.parentElement!.className).toBe('orv-dic-wrap');
    expect(field.style.paddingRight).toBe('40px');

    button.click();
    await flush();
    expect(button.classList.contains('listening')).toBe(true);
    expect(button.getAttribute('aria-pressed')).toBe('true');
    expect(field.parentElement!.querySelector('.orv-dic-hint')!.textContent).toBe('hört zu …');
    FakeRecognition.current!.say(['neu', false]);
    expect(seen).toEqual(['input:alt neu', 'change']);
    button.click();
    expect(button.classList.contains('listening')).toBe(false);
    expect(field.parentElement!.querySelector('.orv-dic-hint')).toBeNull();
    expect(field.value).toBe('alt neu');
  });

  it('a setter a view framework put on the element type is what receives the text', () => {
    const input = document.createElement('input');
    const own = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!;
    const tracked: string[] = [];
    Object.defineProperty(input, 'value', { configurable: true, get: () => own.get!.call(input), set: (v: string) => tracked.push(`instance:${v}`) });
    writeField(input, 'Hallo');
    expect(tracked).toEqual([]);
    expect(own.get!.call(input)).toBe('Hallo');
  });
});
