// The page's side of the meeting recorder: the shell's recorder when there is
// one, the browser's microphone and media recorder, and the leave-page guard.
import type { MediaRecorderLike, MeetingRecorderDeps, StreamLike } from './meeting-recorder';
import { pageRelay, shellLink } from './shell-recorder';

type PageParts = Omit<MeetingRecorderDeps, 'meetingCreate' | 'meetingAudio' | 'meetingDelete' | 'onListChanged' | 'onOpen'>;

export function pageRecorderDeps(): PageParts {
  return {
    shell: () => pageRelay()?.recorder ?? null,
    isNative: () => pageRelay()?.isNative === true,
    link: shellLink,
    canRecord: () => typeof MediaRecorder !== 'undefined' && !!globalThis.navigator?.mediaDevices?.getUserMedia,
    getUserMedia: (c) => navigator.mediaDevices.getUserMedia(c),
    isTypeSupported: (mime) => typeof MediaRecorder !== 'undefined' && MediaRecorder.isTypeSupported(mime),
    // the model reads only `data` of the events it is handed
    createMediaRecorder: (stream: StreamLike, mimeType) => new MediaRecorder(stream as MediaStream, { mimeType }) as unknown as MediaRecorderLike,
    now: () => new Date(),
    setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
    clearInterval: (h) => globalThis.clearInterval(h as ReturnType<typeof setInterval>),
    guardLeave() {
      // the browser shows its own question; the text is not ours to choose
      const ask = (e: BeforeUnloadEvent) => {
        e.preventDefault();
        e.returnValue = '';
      };
      window.addEventListener('beforeunload', ask);
      return () => window.removeEventListener('beforeunload', ask);
    },
  };
}
