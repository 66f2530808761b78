// One call engine with recorded events, logs and trace, and helpers that add
// calls to it; the engine's tests and those of its parts share it.
import { vi } from 'vitest';
import { CallEngine, type CallEngineOptions } from '../call-engine';
import { CallTrace } from '../call-trace';
import { RemoteAudio } from '../remote-audio';
import { FakeAudioElement, makeStream } from './fake-audio';
import { FakeCallSession } from './fake-call-session';

export function setup(extra: Partial<CallEngineOptions> = {}) {
  const events = { onIncoming: vi.fn(), onEstablished: vi.fn(), onEnded: vi.fn(), onSessionUpdate: vi.fn() };
  const warnings: unknown[][] = [];
  const infos: unknown[][] = [];
  const engine = new CallEngine<FakeCallSession>({
    ...events,
    now: () => 1_000,
    log: { warn: (...a: unknown[]) => warnings.push(a), info: (...a: unknown[]) => infos.push(a) },
    trace: new CallTrace({}, () => 1_000),
    ...extra,
  });
  const incoming = (user = '101', name = 'Anna', line = '') => {
    const s = new FakeCallSession();
    return { s, id: engine.addIncoming(s, { user, name, line }) };
  };
  const outgoing = (user = '0301') => {
    const s = new FakeCallSession();
    return { s, id: engine.addOutgoing(s, { user, name: '' }) };
  };
  /** Lets the engine finish what a state change started (holding the others). */
  const settle = () => new Promise((r) => setTimeout(r, 0));
  const call = (id: string) => engine.getSnapshot().calls.find((c) => c.id === id);
  return { engine, events, warnings, infos, incoming, outgoing, settle, call };
}

/** The engine playing the far end on a fake audio element, with its trace and ringback stops. */
export function withAudio() {
  const el = new FakeAudioElement();
  const trace: Record<string, unknown> = {};
  const onRingbackStop = vi.fn();
  const t = setup({ audio: new RemoteAudio({ element: () => el, makeStream }), trace: new CallTrace(trace, () => 5), onRingbackStop });
  const traced = () => ((trace.__orvoCall ?? []) as { ev: string }[]).map((e) => e.ev);
  return { ...t, el, trace, traced, onRingbackStop };
}
