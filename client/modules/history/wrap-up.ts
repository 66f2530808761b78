// The after-call dialog's view model: the fresh recording is stored as an
// interaction first, then the user decides what to keep of it. The id the
// service gave is kept through every error, so trying again summarises that
// interaction and never stores the call a second time.
import { createStore, type ReadableStore } from '../../core/store';
import type { AiNoteResult, NewInteraction } from './api';
import { WRAP_UP_TEXTS as T } from './texts';

export type WrapUpPhase = 'uploading' | 'decide' | 'summarizing' | 'transcribing' | 'done' | 'error' | 'closed';
export type WrapUpEvent = 'stored' | 'summarize' | 'transcribe' | 'answered' | 'failed' | 'close';

/** The one transition function; null where the event does not apply. */
export function nextPhase(phase: WrapUpPhase, event: WrapUpEvent): WrapUpPhase | null {
  if (event === 'close') return phase === 'closed' ? null : 'closed';
  if (event === 'failed') return phase === 'closed' ? null : 'error';
  switch (phase) {
    case 'uploading':
      return event === 'stored' ? 'decide' : null;
    case 'decide':
      return event === 'summarize' ? 'summarizing' : event === 'transcribe' ? 'transcribing' : null;
    case 'summarizing':
    case 'transcribing':
      return event === 'answered' ? 'done' : null;
    case 'done':
    case 'error':
      return event === 'summarize' ? 'summarizing' : null;
    default:
      return null;
  }
}

export interface ActionItem {
  title: string;
  type: string;
  owner: string;
  due: string | null;
  confidence: number | null;
  suggestedTarget: string;
}

export interface AiMeta {
  is_business?: boolean;
  category?: string;
  callback_required?: boolean;
  outcome?: string;
  appointments?: { start?: string; title?: string; location?: string }[];
}

export interface WrapUpResult {
  transcript: string | null;
  summary: string | null;
  actionItems: ActionItem[];
  meta: AiMeta | null;
}

export interface WrapUpState {
  phase: WrapUpPhase;
  id: number | null;
  error: string | null;
  result: WrapUpResult | null;
  /** The hand-over's answer text. */
  brenna: string | null;
}

/** What the recorder hands over: the file and what is known of the call. */
export interface WrapUpInput {
  wav: Blob | null;
  record: { interaction_uuid: string; started_at: string; direction: 'in' | 'out' };
  number: string;
  seconds: number;
  name?: string | null;
}

export interface WrapUpDeps {
  createInteraction(body: NewInteraction): Promise<{ id: number }>;
  uploadRecording(uuid: string, wav: Blob): Promise<unknown>;
  note(id: number): Promise<AiNoteResult>;
  transcribe(id: number): Promise<{ transcript?: string; text?: string }>;
  toBrenna(id: number): Promise<{ available?: boolean; status?: number }>;
  /** The history's reload (contacts and the first page). */
  reload(): Promise<void> | void;
}

export function toActionItem(item: unknown): ActionItem {
  if (typeof item === 'string') return { title: item, type: 'task', owner: 'wir', due: null, confidence: null, suggestedTarget: 'none' };
  const o = (item && typeof item === 'object' ? item : {}) as Record<string, unknown>;
  const str = (v: unknown) => (typeof v === 'string' && v ? v : null);
  return {
    title: str(o.title) ?? str(o.text) ?? '',
    type: str(o.type) ?? 'task',
    owner: str(o.owner) ?? 'wir',
    due: str(o.due),
    confidence: typeof o.confidence === 'number' ? o.confidence : null,
    suggestedTarget: str(o.suggested_target) ?? 'none',
  };
}

export function noteResult(a: AiNoteResult): WrapUpResult {
  const items = a.action_items ?? a.actionItems ?? [];
  return {
    transcript: a.transcript || null,
    summary: a.summary || null,
    actionItems: Array.isArray(items) ? items.map(toActionItem) : [],
    meta: a.ai_meta && typeof a.ai_meta === 'object' ? (a.ai_meta as AiMeta) : null,
  };
}

function message(e: unknown, fallback: string): string {
  return e instanceof Error && e.message ? e.message : fallback;
}

export interface WrapUp extends ReadableStore<WrapUpState> {
  readonly input: WrapUpInput;
  /** Stores the call and its recording; runs once, when the dialog opens. */
  begin(): Promise<void>;
  summarize(): Promise<void>;
  transcribeOnly(): Promise<void>;
  /** "Erneut versuchen": summarises the stored interaction again, if there is one. */
  retry(): Promise<void>;
  /** "Erneut": summarises again without reloading the list. */
  again(): Promise<void>;
  toBrenna(): Promise<void>;
  close(): void;
}

export function createWrapUp(input: WrapUpInput, deps: WrapUpDeps): WrapUp {
  const state = createStore<WrapUpState>({ phase: 'uploading', id: null, error: null, result: null, brenna: null });
  let begun = false;

  const go = (event: WrapUpEvent, patch: Partial<WrapUpState> = {}): boolean => {
    const next = nextPhase(state.get().phase, event);
    if (!next) return false;
    state.set({ ...state.get(), ...patch, phase: next });
    return true;
  };
  const fail = (e: unknown) => go('failed', { error: message(e, T.failedDefault) });

  async function summarizeWith(reload: boolean): Promise<void> {
    const id = state.get().id;
    if (id === null || !go('summarize', { error: null })) return;
    try {
      const result = noteResult(await deps.note(id));
      go('answered', { result });
      if (reload) await deps.reload();
    } catch (e) {
      fail(e);
    }
  }

  return {
    get: state.get,
    subscribe: state.subscribe,
    input,
    async begin() {
      if (begun) return;
      begun = true;
      try {
        const { id } = await deps.createInteraction({
          direction: input.record.direction,
          phone: input.number ?? '',
          started_at: input.record.started_at,
          duration_sec: input.seconds,
          interaction_uuid: input.record.interaction_uuid,
        });
        state.set({ ...state.get(), id });
        if (input.wav) await deps.uploadRecording(input.record.interaction_uuid, input.wav);
        go('stored');
        await deps.reload();
      } catch (e) {
        fail(e);
      }
    },
    summarize: () => summarizeWith(true),
    retry: () => summarizeWith(true),
    again: () => summarizeWith(false),
    async transcribeOnly() {
      const id = state.get().id;
      if (id === null || !go('transcribe', { error: null })) return;
      try {
        const a = await deps.transcribe(id);
        go('answered', { result: { transcript: a.transcript ?? a.text ?? null, summary: null, actionItems: [], meta: null } });
        await deps.reload();
      } catch (e) {
        fail(e);
      }
    },
    async toBrenna() {
      const id = state.get().id;
      if (id === null) {
        state.set({ ...state.get(), brenna: T.noId });
        return;
      }
      try {
        // The service answers "not available" without failing; that is no hand-over.
        const a = await deps.toBrenna(id);
        const ok = a.available !== false && (typeof a.status !== 'number' || (a.status >= 200 && a.status <= 299));
        state.set({ ...state.get(), brenna: ok ? T.brennaDone : T.brennaFailed });
      } catch (e) {
        state.set({ ...state.get(), brenna: message(e, T.brennaFailed) });
      }
    },
    close() {
      go('close');
    },
  };
}
