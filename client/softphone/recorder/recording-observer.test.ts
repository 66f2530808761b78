import { describe, expect, it, vi } from 'vitest';
import type { CallInfo } from '../call-table';
import type { PhoneView } from '../call-screen/use-phone';
import { recordingObserver } from './recording-observer';

const call = (over: Partial<CallInfo>): CallInfo => ({
  id: 'c1', direction: 'in', state: 'established', peer: { user: '+4930123', name: '' }, line: '', held: false, muted: false, startedAt: 0, media: null, ...over,
});
const view = (calls: CallInfo[], timer: number, active: { name: string; number: string } | null): PhoneView =>
  ({ snapshot: { calls, summary: {} }, screen: { active, timer }, registered: true }) as unknown as PhoneView;

function setup(tracks = { localTrack: {} as MediaStreamTrack, remoteTrack: null }) {
  const recorder = {
    start: vi.fn(() => true),
    stop: vi.fn(() => ({ record: { interaction_uuid: 'u', started_at: 's', direction: 'in' as const }, wav: new Blob(['x']) })),
  };
  const onRecorded = vi.fn();
  const obs = recordingObserver({ phone: () => ({ getCallTracks: () => tracks }) as never }, onRecorded, recorder);
  return { obs, recorder, onRecorded };
}

describe('recording on the page phone', () => {
  it('records the established call and hands it on when the last call ends, with the timer before the end', () => {
    const { obs, recorder, onRecorded } = setup();
    obs.changed(view([call({ id: 'c0', direction: 'out', held: true }), call({})], 0, { name: 'Jana Kurz', number: '+4930123' }));
    obs.control.toggle();
    obs.control.confirm();
    expect(recorder.start).toHaveBeenCalledWith(expect.objectContaining({ remoteTrack: null }), 'in');
    obs.changed(view([call({})], 61, { name: 'Jana Kurz', number: '+4930123' }));
    obs.changed(view([], 0, null));
    expect(onRecorded).toHaveBeenCalledWith(expect.objectContaining({ number: '+4930123', name: 'Jana Kurz', seconds: 61 }));
    expect(obs.control.get().phase).toBe('idle');
  });

  it('an outgoing call records as "out"; a consent still open closes at the call end', () => {
    const { obs, recorder } = setup();
    obs.changed(view([call({ direction: 'out' })], 0, { name: 'x', number: '1' }));
    obs.control.toggle();
    obs.changed(view([], 0, null));
    expect(obs.control.get().phase).toBe('idle');
    obs.changed(view([call({ direction: 'out' })], 0, { name: 'x', number: '1' }));
    obs.control.toggle();
    obs.control.confirm();
    expect(recorder.start).toHaveBeenLastCalledWith(expect.anything(), 'out');
  });
});
