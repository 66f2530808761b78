// Records a meeting in the room. In the mobile shell its own recorder does
// the work and uploads in segments; the page creates the meeting, drives the
// recorder and follows its events. Elsewhere the browser's media recorder
// collects the whole meeting and it goes up as one file when stopped. The
// microphone is held only while a browser recording runs, and leaving the
// page asks first; closing the view ends a browser recording unsent.
import { createStore, type ReadableStore } from '../../core/store';
import type { MeetingParticipant, MeetingRecord } from './api';
import { audioFileName, fitsUpload, meetingTitle, recordingMime } from './meeting-rules';
import { readShellState, type RecordingMode, type ShellEvent, type ShellLink, type ShellRecorderLike } from './shell-recorder';
import { RECORDER_TEXTS as T } from './texts';

export interface RecorderState {
  mode: RecordingMode;
  kind: 'browser' | 'shell' | null;
  /** Seconds recorded so far. */
  seconds: number;
  /** Known once the meeting exists: at once in the shell, after the upload in a browser. */
  meetingId: MeetingRecord['id'] | null;
  notice: string | null;
  error: string | null;
  /** Starting, stopping or uploading. */
  busy: boolean;
}

export interface TrackLike {
  stop(): void;
}
export interface StreamLike {
  getTracks(): TrackLike[];
}
export interface MediaRecorderLike {
  start(timeslice?: number): void;
  stop(): void;
  pause(): void;
  resume(): void;
  ondataavailable: ((e: { data: Blob }) => void) | null;
  onstop: (() => void) | null;
}

export interface MeetingRecorderDeps {
  /** The shell's recorder when the page runs in the mobile shell and it exists. */
  shell(): ShellRecorderLike | null;
  isNative(): boolean;
  link: Pick<ShellLink, 'subscribe'>;
  /** Whether this browser has a media recorder and microphone access at all. */
  canRecord(): boolean;
  getUserMedia(constraints: MediaStreamConstraints): Promise<StreamLike>;
  isTypeSupported(mime: string): boolean;
  createMediaRecorder(stream: StreamLike, mimeType: string): MediaRecorderLike;
  meetingCreate(titel: string, startedAt: string, teilnehmer: MeetingParticipant[]): Promise<{ id: MeetingRecord['id'] }>;
  meetingAudio(id: MeetingRecord['id'], blob: Blob, name: string): Promise<unknown>;
  meetingDelete(id: MeetingRecord['id']): Promise<unknown>;
  now(): Date;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  /** Makes leaving the page ask first; the returned function stops asking. */
  guardLeave(): () => void;
  /** The list should reload. */
  onListChanged(): void;
  /** A recorded meeting is ready to be opened. */
  onOpen(id: MeetingRecord['id']): void;
}

export interface MeetingRecorder {
  readonly state: ReadableStore<RecorderState>;
  /** In the shell without a recorder nothing can be recorded here. */
  readonly shellTooOld: boolean;
  /** Picks up a shell recording that ran while the view was closed. */
  init(): Promise<void>;
  /** True once the recording runs. */
  start(participants: MeetingParticipant[]): Promise<boolean>;
  pause(): Promise<void>;
  resume(): Promise<void>;
  stop(): Promise<void>;
  dispose(): void;
}

const reason = (e: unknown) => (e instanceof Error && e.message ? e.message : typeof e === 'string' && e ? e : '');

export function createMeetingRecorder(deps: MeetingRecorderDeps): MeetingRecorder {
  const state = createStore<RecorderState>({ mode: 'none', kind: null, seconds: 0, meetingId: null, notice: null, error: null, busy: false });
  const patch = (p: Partial<RecorderState>) => state.update((s) => ({ ...s, ...p }));
  const available = () => {
    const shell = deps.shell();
    return shell && shell.verfuegbar() ? shell : null;
  };
  let disposed = false;
  let clock: unknown = null;
  let unsubscribe: (() => void) | null = null;
  // the browser recording in progress
  let media: { recorder: MediaRecorderLike; stream: StreamLike; chunks: Blob[]; mime: string; title: string; startedAt: string; participants: MeetingParticipant[]; unguard: () => void } | null = null;

  function stopClock() {
    if (clock !== null) deps.clearInterval(clock);
    clock = null;
  }

  function followShell(shell: ShellRecorderLike) {
    stopClock();
    clock = deps.setInterval(() => {
      void shell.getState().then((answer) => {
        const { seconds } = readShellState(answer);
        if (!disposed && seconds !== undefined && state.get().kind === 'shell') patch({ seconds });
      }, () => undefined);
    }, 1000);
  }

  async function rereadShell(shell: ShellRecorderLike) {
    let answer;
    try {
      answer = await shell.getState();
    } catch {
      return null;
    }
    const read = readShellState(answer);
    if (disposed) return read;
    if (read.mode === 'none' || read.mode === null) {
      stopClock();
      patch({ mode: 'none', kind: null, seconds: 0 });
    } else {
      patch({
        mode: read.mode,
        kind: 'shell',
        ...(read.seconds !== undefined ? { seconds: read.seconds } : {}),
        ...(read.meetingId !== undefined ? { meetingId: read.meetingId } : {}),
      });
      if (clock === null) followShell(shell);
    }
    return read;
  }

  function onShellEvent(e: ShellEvent) {
    if (disposed) return;
    switch (e.type) {
      case 'interrupted':
        patch({ mode: 'pause', notice: T.interrupted });
        break;
      case 'resumed':
        patch({ mode: 'rec', notice: null });
        break;
      case 'failed': {
        patch({ error: T.failed(e.message || T.noReason) });
        const shell = available();
        if (shell) void rereadShell(shell);
        break;
      }
      case 'segmentReady':
        if (e.last) {
          patch({ busy: false });
          deps.onListChanged();
        }
        break;
    }
  }

  function releaseMedia() {
    if (!media) return null;
    const m = media;
    media = null;
    m.recorder.ondataavailable = null;
    m.recorder.onstop = null;
    for (const t of m.stream.getTracks()) t.stop();
    m.unguard();
    return m;
  }

  async function startShell(shell: ShellRecorderLike, participants: MeetingParticipant[]) {
    const start = deps.now();
    let id: MeetingRecord['id'];
    try {
      ({ id } = await deps.meetingCreate(meetingTitle(start), start.toISOString(), participants));
    } catch (e) {
      patch({ error: reason(e) || T.startFailed });
      return false;
    }
    try {
      await shell.start({ meetingId: String(id) });
    } catch (e) {
      // no empty meeting may stay behind a recording that never began
      await deps.meetingDelete(id).catch(() => undefined);
      if (!disposed) patch({ error: reason(e) || T.startFailed });
      return false;
    }
    if (disposed) return true;
    patch({ mode: 'rec', kind: 'shell', seconds: 0, meetingId: id, notice: null });
    followShell(shell);
    deps.onListChanged();
    return true;
  }

  async function startBrowser(participants: MeetingParticipant[]) {
    if (!deps.canRecord()) {
      patch({ error: T.noBrowserRecorder });
      return false;
    }
    let stream: StreamLike;
    try {
      stream = await deps.getUserMedia({ audio: true });
    } catch {
      if (!disposed) patch({ error: T.micRefused });
      return false;
    }
    if (disposed) {
      for (const t of stream.getTracks()) t.stop();
      return false;
    }
    const mime = recordingMime(deps.isTypeSupported);
    let recorder: MediaRecorderLike;
    try {
      recorder = deps.createMediaRecorder(stream, mime);
      recorder.start(1000);
    } catch {
      for (const t of stream.getTracks()) t.stop();
      patch({ error: T.noBrowserRecorder });
      return false;
    }
    const start = deps.now();
    const chunks: Blob[] = [];
    recorder.ondataavailable = (e) => {
      if (e.data && e.data.size > 0) chunks.push(e.data);
    };
    media = { recorder, stream, chunks, mime, title: meetingTitle(start), startedAt: start.toISOString(), participants, unguard: deps.guardLeave() };
    patch({ mode: 'rec', kind: 'browser', seconds: 0, meetingId: null, notice: null });
    stopClock();
    clock = deps.setInterval(() => {
      if (state.get().mode === 'rec') patch({ seconds: state.get().seconds + 1 });
    }, 1000);
    return true;
  }

  async function upload(m: NonNullable<typeof media>) {
    const audio = new Blob(m.chunks, { type: m.mime });
    if (audio.size === 0) return patch({ error: T.empty });
    if (!fitsUpload(audio.size)) return patch({ error: T.tooLarge });
    try {
      const { id } = await deps.meetingCreate(m.title, m.startedAt, m.participants);
      await deps.meetingAudio(id, audio, audioFileName(m.mime));
      if (disposed) return;
      deps.onListChanged();
      deps.onOpen(id);
    } catch (e) {
      if (!disposed) patch({ error: reason(e) || T.uploadFailed });
    }
  }

  return {
    state,
    get shellTooOld() {
      return deps.isNative() && !available();
    },
    async init() {
      unsubscribe ??= deps.link.subscribe(onShellEvent);
      const shell = available();
      if (shell) await rereadShell(shell);
    },
    async start(participants) {
      const s = state.get();
      if (s.mode !== 'none' || s.busy) return false;
      patch({ busy: true, error: null, notice: null });
      const shell = available();
      const ok = shell ? await startShell(shell, participants) : await startBrowser(participants);
      if (!disposed) patch({ busy: false });
      return ok;
    },
    async pause() {
      const s = state.get();
      if (s.mode !== 'rec') return;
      if (s.kind === 'browser') {
        media?.recorder.pause();
        return patch({ mode: 'pause' });
      }
      const shell = available();
      if (!shell) return;
      try {
        const answer = await shell.pause();
        const { mode } = readShellState(answer);
        if (!disposed) patch({ mode: mode === null ? 'pause' : mode === 'rec' ? 'rec' : 'pause', error: null });
      } catch (e) {
        const read = await rereadShell(shell);
        if (!disposed) patch({ error: T.pauseFailed(read?.mode === 'rec', reason(e) || T.noReason) });
      }
    },
    async resume() {
      const s = state.get();
      if (s.mode !== 'pause') return;
      if (s.kind === 'browser') {
        media?.recorder.resume();
        return patch({ mode: 'rec', notice: null });
      }
      const shell = available();
      if (!shell) return;
      try {
        const answer = await shell.resume();
        const { mode } = readShellState(answer);
        if (!disposed) patch({ mode: mode === null || mode === 'rec' ? 'rec' : 'pause', notice: null, error: null });
      } catch (e) {
        if (!disposed) patch({ error: T.resumeFailed(reason(e) || T.noReason) });
      }
    },
    async stop() {
      const s = state.get();
      if (s.mode === 'none' || s.busy) return;
      stopClock();
      if (s.kind === 'shell') {
        const shell = available();
        patch({ busy: true, error: null });
        try {
          await shell?.stop();
        } catch (e) {
          if (!disposed) patch({ busy: false, error: reason(e) || T.uploadFailed });
          return;
        }
        if (disposed) return;
        patch({ mode: 'none', kind: null, seconds: 0 });
        deps.onListChanged();
        if (s.meetingId !== null) deps.onOpen(s.meetingId);
        return;
      }
      const m = media;
      if (!m) return;
      patch({ busy: true, error: null });
      await new Promise<void>((resolve) => {
        m.recorder.onstop = () => resolve();
        try {
          m.recorder.stop();
        } catch {
          resolve();
        }
      });
      releaseMedia();
      if (disposed) return;
      patch({ mode: 'none', kind: null });
      await upload(m);
      if (!disposed) patch({ busy: false, seconds: 0 });
    },
    dispose() {
      disposed = true;
      stopClock();
      unsubscribe?.();
      unsubscribe = null;
      const m = releaseMedia();
      try {
        m?.recorder.stop();
      } catch {
        // already stopped: the microphone is released above either way
      }
    },
  };
}
