// The feedback dialog's model: the report's fields, the picture taken when
// the button was pressed and whether it goes along, and the one send, which
// ends in the ticket number or keeps every input for another try. The
// description can be dictated when the dictation library finds an engine.
import { createStore, type ReadableStore } from '../../core/store';
import type { FeedbackReport } from './api';
import { FEEDBACK_TEXTS, type FeedbackType } from './texts';

export const TITLE_MAX = 200;
export const DESCRIPTION_MAX = 8000;

export interface FeedbackState {
  typ: FeedbackType;
  titel: string;
  beschreibung: string;
  /** The window picture taken before the dialog opened, or null when that failed. */
  picture: string | null;
  /** The check box under the picture. */
  attach: boolean;
  sending: boolean;
  error: string | null;
  /** Set once the service filed the report: its number, or null when it named none. */
  sent: { ticket: string | null } | null;
  /** The microphone button: hidden ("none") until the library reports an engine. */
  dictation: 'none' | 'ready' | 'listening';
}

/** What the dialog uses of the dictation library. */
export interface DictationLibrary {
  available(): boolean;
  session(options: { getValue(): string; setValue(text: string): void; onStart?(): void; onEnd?(): void; onError?(message: string): void }): boolean;
  stop(): void;
}

export const DICTATION_FAILED = '[Feedback] Diktat nicht verfügbar:';

/** Where the report was made from (the service files it with the ticket). */
export interface ReportPlace {
  version: string;
  /** The window layout: "full" from the rail. */
  view: string;
  /** The id of the open view. */
  nav: string;
  url: string;
  width: number;
  height: number;
}

/** The window size as support reads it: width × height in CSS pixels. */
export const viewportText = (width: number, height: number) => `${Math.round(width)}×${Math.round(height)}`;

export const canSend = (s: FeedbackState) => !s.sending && s.sent === null && s.titel.trim() !== '';

/** The body the service takes; the picture only while ticked. */
export function buildReport(s: FeedbackState, place: ReportPlace): FeedbackReport {
  return {
    typ: s.typ,
    titel: s.titel.trim().slice(0, TITLE_MAX),
    beschreibung: s.beschreibung.trim().slice(0, DESCRIPTION_MAX),
    screenshot: s.attach && s.picture ? s.picture : null,
    context: { surface: 'tavrin', version: place.version, view: place.view, nav: place.nav, url: place.url, viewport: viewportText(place.width, place.height) },
  };
}

export interface FeedbackDeps {
  feedback(report: FeedbackReport): Promise<{ ticket_nr?: string | number | null }>;
  place(): ReportPlace;
  loadDictation?(): Promise<DictationLibrary>;
  log?(...args: unknown[]): void;
}

export interface FeedbackModel {
  state: ReadableStore<FeedbackState>;
  setType(typ: FeedbackType): void;
  setTitle(titel: string): void;
  setDescription(text: string): void;
  setAttach(on: boolean): void;
  send(): Promise<void>;
  /** Loads the dictation library (when the dialog opens); a failure is logged and keeps the button hidden. */
  openDictation(): Promise<void>;
  /** Starts a session whose text is the description, or stops the running one. */
  toggleDictation(): void;
  /** The dialog goes away: a running session stops. */
  close(): void;
}

export function createFeedbackModel(deps: FeedbackDeps, picture: string | null): FeedbackModel {
  const state = createStore<FeedbackState>({ typ: 'bug', titel: '', beschreibung: '', picture, attach: picture !== null, sending: false, error: null, sent: null, dictation: 'none' });
  let library: DictationLibrary | null = null;
  const patch = (p: Partial<FeedbackState>) => state.update((s) => ({ ...s, ...p }));
  return {
    state,
    setType: (typ) => patch({ typ }),
    setTitle: (titel) => patch({ titel }),
    setDescription: (beschreibung) => patch({ beschreibung }),
    setAttach: (attach) => patch({ attach }),
    async openDictation() {
      if (!deps.loadDictation) return;
      try {
        library = await deps.loadDictation();
        if (library.available()) patch({ dictation: 'ready' });
      } catch (e) {
        (deps.log ?? console.warn)(DICTATION_FAILED, e);
      }
    },
    toggleDictation() {
      if (!library || state.get().dictation === 'none') return;
      if (state.get().dictation === 'listening') {
        library.stop();
        return;
      }
      // The library appends what is dictated to what was typed.
      library.session({
        getValue: () => state.get().beschreibung,
        setValue: (beschreibung) => patch({ beschreibung }),
        onStart: () => patch({ dictation: 'listening', error: null }),
        onEnd: () => patch({ dictation: 'ready' }),
        onError: (message) => patch({ error: message }),
      });
    },
    close() {
      if (state.get().dictation === 'listening') library?.stop();
    },
    async send() {
      const s = state.get();
      if (!canSend(s)) return;
      patch({ sending: true, error: null });
      try {
        const answer = await deps.feedback(buildReport(s, deps.place()));
        const nr = answer?.ticket_nr;
        patch({ sending: false, sent: { ticket: nr === undefined || nr === null || nr === '' ? null : String(nr) } });
      } catch (e) {
        const message = e instanceof Error && e.message ? e.message : FEEDBACK_TEXTS.sendFailed;
        patch({ sending: false, error: message });
      }
    },
  };
}
