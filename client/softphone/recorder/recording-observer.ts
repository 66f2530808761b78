// Joins the record button's control to the page's phone: the tracks, the
// direction, number and timer of the current call, and the stop when the last
// call ends. It is one of the phone's observers, so the main screen only adds
// it to the list and renders the button, the consent dialog and the wrap-up.
import type { PhoneControl, PhoneObserver, PhoneView } from '../call-screen/use-phone';
import { CallRecorder } from './call-recorder';
import { createRecordingControl, type FinishedRecording, type RecordingControl } from './recording-control';

export interface RecordingObserver extends PhoneObserver {
  control: RecordingControl;
}

export function recordingObserver(
  phone: Pick<PhoneControl, 'phone'>,
  onRecorded: (recording: FinishedRecording & { name: string | null }) => void,
  recorder: Pick<CallRecorder, 'start' | 'stop'> = new CallRecorder(),
): RecordingObserver {
  let view: PhoneView | null = null;
  let name: string | null = null;
  const current = () => {
    const calls = view?.snapshot.calls ?? [];
    return calls.find((c) => c.state === 'established' && !c.held) ?? calls.find((c) => c.state === 'established') ?? null;
  };
  const control = createRecordingControl({
    recorder,
    getCallTracks: () => phone.phone()?.getCallTracks() ?? { localTrack: null, remoteTrack: null },
    direction: () => (current()?.direction === 'in' ? 'in' : 'out'),
    number: () => {
      name = view?.screen.active?.name ?? null;
      return view?.screen.active?.number ?? current()?.peer.user ?? null;
    },
    seconds: () => view?.screen.timer ?? 0,
    onRecorded: (rec) => onRecorded({ ...rec, name }),
  });
  return {
    control,
    changed(next) {
      const hadCalls = (view?.snapshot.calls.length ?? 0) > 0;
      // The timer is read at the stop; the end of the last call must not reset it first.
      if (hadCalls && next.snapshot.calls.length === 0) control.callEnded();
      view = next;
    },
    stop() {
      // Signed out: the page's session is gone, so nothing is handed on.
      recorder.stop();
    },
  };
}
