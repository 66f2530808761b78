import { describe, expect, it, vi } from 'vitest';
import { createMeetingRecorder, type MediaRecorderLike, type MeetingRecorderDeps } from './meeting-recorder';
import { createShellLink, readShellState, SHELL_RETRIES, type ShellEvent, type ShellRecorderLike } from './shell-recorder';

class FakeMediaRecorder implements MediaRecorderLike {
  ondataavailable: ((e: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  calls: string[] = [];
  constructor(private readonly recorded: Blob[]) {}
  start() {
    this.calls.push('start');
  }
  pause() {
    this.calls.push('pause');
  }
  resume() {
    this.calls.push('resume');
  }
  stop() {
    this.calls.push('stop');
    for (const data of this.recorded) this.ondataavailable?.({ data });
    this.onstop?.();
  }
}

function fakeShell(overrides: Partial<ShellRecorderLike> = {}) {
  const handlers = new Map<string, (d?: { message?: string; last?: boolean }) => void>();
  const shell = {
    verfuegbar: () => true,
    start: vi.fn(async () => undefined),
    pause: vi.fn(async () => 'paused' as const),
    resume: vi.fn(async () => 'recording' as const),
    stop: vi.fn(async () => undefined),
    getState: vi.fn(async () => ({ state: 'idle' }) as Awaited<ReturnType<ShellRecorderLike['getState']>>),
    on: vi.fn((event: string, h: (d?: { message?: string; last?: boolean }) => void) => handlers.set(event, h)),
    ...overrides,
  };
  return { shell, emit: (event: string, data?: { message?: string; last?: boolean }) => handlers.get(event)?.(data) };
}

/** The page's fakes: a microphone, a media recorder whose data the test picks, the service and a clock. */
function setup(opts: { recorded?: Blob[]; shell?: ShellRecorderLike | null; native?: boolean; mp4?: boolean; micRefused?: boolean; canRecord?: boolean } = {}) {
  const track = { stop: vi.fn() };
  const media = new FakeMediaRecorder(opts.recorded ?? [new Blob(['ton'])]);
  let tick: (() => void) | null = null;
  const events = new Set<(e: ShellEvent) => void>();
  const deps = {
    shell: () => opts.shell ?? null,
    isNative: () => opts.native ?? false,
    link: { subscribe: (h: (e: ShellEvent) => void) => (events.add(h), () => events.delete(h)) },
    canRecord: () => opts.canRecord ?? true,
    getUserMedia: vi.fn(async () => {
      if (opts.micRefused) throw new DOMException('denied', 'NotAllowedError');
      return { getTracks: () => [track] };
    }),
    isTypeSupported: (mime: string) => (opts.mp4 ?? false) && mime === 'audio/mp4',
    createMediaRecorder: vi.fn(() => media),
    meetingCreate: vi.fn(async () => ({ id: 42 })),
    meetingAudio: vi.fn(async (_id: number | string, _blob: Blob, _name: string) => ({})),
    meetingDelete: vi.fn(async () => ({})),
    now: () => new Date(2026, 4, 4, 9, 30),
    setInterval: vi.fn((fn: () => void) => ((tick = fn), 5)),
    clearInterval: vi.fn(),
    guardLeave: vi.fn(() => unguard),
    onListChanged: vi.fn(),
    onOpen: vi.fn(),
  } satisfies MeetingRecorderDeps;
  const unguard = vi.fn();
  const rec = createMeetingRecorder(deps);
  const emit = (e: ShellEvent) => events.forEach((h) => h(e));
  return { rec, deps, track, media, unguard, tick: () => tick?.(), emit };
}

const ben = [{ name: 'Ben', quelle: 'kollege' as const }];

describe('browser recording', () => {
  it('records WebM unless MP4 is possible, counts locally, guards leaving, then uploads under its title and opens it', async () => {
    const { rec, deps, media, track, unguard, tick } = setup({ recorded: [new Blob(['a']), new Blob(['bc'])] });
    expect(await rec.start(ben)).toBe(true);
    expect(deps.createMediaRecorder).toHaveBeenCalledWith(expect.anything(), 'audio/webm');
    expect(deps.guardLeave).toHaveBeenCalledOnce();
    tick();
    tick();
    expect(rec.state.get()).toMatchObject({ mode: 'rec', kind: 'browser', seconds: 2, meetingId: null });
    await rec.pause();
    tick();
    expect(rec.state.get()).toMatchObject({ mode: 'pause', seconds: 2 });
    await rec.resume();
    await rec.stop();
    expect(media.calls).toEqual(['start', 'pause', 'resume', 'stop']);
    expect(track.stop).toHaveBeenCalled();
    expect(unguard).toHaveBeenCalled();
    expect(deps.meetingCreate).toHaveBeenCalledWith('Besprechung 4. Mai, 09:30', new Date(2026, 4, 4, 9, 30).toISOString(), ben);
    const [id, blob, name] = deps.meetingAudio.mock.calls[0]!;
    expect([id, blob.size, blob.type, name]).toEqual([42, 3, 'audio/webm', 'besprechung.webm']);
    expect(deps.onListChanged).toHaveBeenCalled();
    expect(deps.onOpen).toHaveBeenCalledWith(42);
    expect(rec.state.get()).toMatchObject({ mode: 'none', busy: false, error: null });
  });

  it('names an MP4 recording besprechung.m4a', async () => {
    const { rec, deps } = setup({ mp4: true });
    await rec.start([]);
    await rec.stop();
    expect(deps.meetingAudio.mock.calls[0]![2]).toBe('besprechung.m4a');
  });

  it.each([
    ['exactly 32 MB goes up', 33_554_432, null],
    ['one byte more is refused', 33_554_433, 'Die Aufnahme ist zu groß (mehr als 32 MB). Bitte in kürzeren Abschnitten aufnehmen.'],
    ['nothing recorded', 0, 'Es wurde nichts aufgenommen.'],
  ])('%s', async (_case, bytes, error) => {
    const { rec, deps, track } = setup({ recorded: bytes ? [new Blob([new Uint8Array(bytes)])] : [] });
    await rec.start([]);
    await rec.stop();
    expect(rec.state.get().error).toBe(error);
    expect(deps.meetingAudio).toHaveBeenCalledTimes(error ? 0 : 1);
    expect(deps.meetingCreate).toHaveBeenCalledTimes(error ? 0 : 1);
    expect(track.stop).toHaveBeenCalled();
  });

  it('a failed upload shows the service\'s message, else its own text', async () => {
    const a = setup();
    a.deps.meetingAudio.mockRejectedValueOnce(new Error('Datei beschädigt'));
    await a.rec.start([]);
    await a.rec.stop();
    expect(a.rec.state.get()).toMatchObject({ mode: 'none', busy: false, error: 'Datei beschädigt' });
    expect(a.deps.onOpen).not.toHaveBeenCalled();

    const b = setup();
    b.deps.meetingCreate.mockRejectedValueOnce(new Error(''));
    await b.rec.start([]);
    await b.rec.stop();
    expect(b.rec.state.get().error).toBe('Die Aufnahme konnte nicht hochgeladen werden.');
  });

  it.each([
    ['no media recorder', { canRecord: false }, 'Dieser Browser kann nicht aufnehmen. Bitte Chrome, Edge oder Safari benutzen.'],
    ['a refused microphone', { micRefused: true }, 'Kein Zugriff auf das Mikrofon. Bitte in den Browser-Einstellungen erlauben.'],
  ])('%s is reported and nothing starts', async (_case, opts, text) => {
    const { rec, deps } = setup(opts);
    expect(await rec.start([])).toBe(false);
    expect(rec.state.get()).toMatchObject({ mode: 'none', busy: false, error: text });
    expect(deps.guardLeave).not.toHaveBeenCalled();
  });

  it('closing the view ends the recording unsent and releases microphone, guard and clock', async () => {
    const { rec, deps, media, track, unguard } = setup();
    await rec.start([]);
    rec.dispose();
    expect(media.calls).toContain('stop');
    expect(track.stop).toHaveBeenCalled();
    expect(unguard).toHaveBeenCalled();
    expect(deps.clearInterval).toHaveBeenCalledWith(5);
    expect(deps.meetingCreate).not.toHaveBeenCalled();
  });
});

describe('shell recording', () => {
  it('creates the meeting, starts the shell recorder with its id, follows its seconds, and opens it after stop', async () => {
    const { shell } = fakeShell({ getState: vi.fn(async () => ({ state: 'recording', seconds: 75 })) });
    const { rec, deps, tick } = setup({ shell, native: true });
    expect(await rec.start(ben)).toBe(true);
    expect(shell.start).toHaveBeenCalledWith({ meetingId: '42' });
    expect(deps.getUserMedia).not.toHaveBeenCalled();
    expect(rec.state.get()).toMatchObject({ mode: 'rec', kind: 'shell', meetingId: 42 });
    expect(deps.onListChanged).toHaveBeenCalledTimes(1);
    tick();
    await vi.waitFor(() => expect(rec.state.get().seconds).toBe(75));
    await rec.stop();
    expect(shell.stop).toHaveBeenCalled();
    expect(deps.onOpen).toHaveBeenCalledWith(42);
    expect(rec.state.get()).toMatchObject({ mode: 'none', busy: true });
  });

  it('a recorder that fails to start deletes the meeting it was made for', async () => {
    const { shell } = fakeShell({ start: vi.fn(async () => Promise.reject(new Error('Aufnahme ist in dieser App nicht verfügbar.'))) });
    const { rec, deps } = setup({ shell, native: true });
    expect(await rec.start([])).toBe(false);
    expect(deps.meetingDelete).toHaveBeenCalledWith(42);
    expect(rec.state.get()).toMatchObject({ mode: 'none', busy: false, error: 'Aufnahme ist in dieser App nicht verfügbar.' });
    expect(deps.onListChanged).not.toHaveBeenCalled();
  });

  it.each([
    ['paused', 'pause'],
    ['recording', 'rec'],
    ['rec', 'rec'],
    [undefined, 'pause'],
  ] as const)('pause answered %s leaves the state %s', async (answer, mode) => {
    const { shell } = fakeShell({ pause: vi.fn(async () => answer) });
    const { rec } = setup({ shell, native: true });
    await rec.start([]);
    await rec.pause();
    expect(rec.state.get().mode).toBe(mode);
  });

  it('a failed pause re-reads the recorder and says whether it still records', async () => {
    const { shell } = fakeShell({ pause: vi.fn(async () => Promise.reject(new Error('Plug-in antwortet nicht'))), getState: vi.fn(async () => 'recording') });
    const { rec } = setup({ shell, native: true });
    await rec.start([]);
    await rec.pause();
    expect(rec.state.get()).toMatchObject({ mode: 'rec', error: 'Die Aufnahme ließ sich NICHT anhalten — sie läuft weiter. Plug-in antwortet nicht' });
  });

  it('a failed resume names the reason or says none is known', async () => {
    const { shell } = fakeShell({ resume: vi.fn(async () => Promise.reject(new Error(''))) });
    const { rec } = setup({ shell, native: true });
    await rec.start([]);
    await rec.pause();
    await rec.resume();
    expect(rec.state.get()).toMatchObject({ mode: 'pause', error: 'Die Aufnahme konnte nicht fortgesetzt werden: kein näherer Grund bekannt.' });
  });

  it('follows the recorder\'s events', async () => {
    const { shell } = fakeShell({ getState: vi.fn(async () => ({ status: 'idle' })) });
    const { rec, deps, emit } = setup({ shell, native: true });
    await rec.init();
    await rec.start([]);
    emit({ type: 'interrupted' });
    expect(rec.state.get()).toMatchObject({ mode: 'pause', notice: 'Aufnahme wurde unterbrochen, z. B. durch einen Anruf' });
    emit({ type: 'resumed' });
    expect(rec.state.get()).toMatchObject({ mode: 'rec', notice: null });
    emit({ type: 'failed', message: 'Speicher voll' });
    expect(rec.state.get().error).toBe('Die Aufnahme ist fehlgeschlagen: Speicher voll');
    await vi.waitFor(() => expect(rec.state.get().mode).toBe('none'));
    await rec.start([]);
    await rec.stop();
    emit({ type: 'segmentReady', last: false });
    expect(rec.state.get().busy).toBe(true);
    deps.onListChanged.mockClear();
    emit({ type: 'segmentReady', last: true });
    expect(rec.state.get().busy).toBe(false);
    expect(deps.onListChanged).toHaveBeenCalledOnce();
  });

  it('picks up a recording that ran while the view was closed', async () => {
    const { shell } = fakeShell({ getState: vi.fn(async () => ({ state: 'interrupted', seconds: 30, meetingId: '17' })) });
    const { rec } = setup({ shell, native: true });
    await rec.init();
    expect(rec.state.get()).toMatchObject({ mode: 'pause', kind: 'shell', seconds: 30, meetingId: '17' });
  });

  it('in the shell without a recorder nothing can be recorded', () => {
    expect(setup({ native: true }).rec.shellTooOld).toBe(true);
    expect(setup({ native: true, shell: fakeShell({ verfuegbar: () => false }).shell }).rec.shellTooOld).toBe(true);
    expect(setup({ native: false }).rec.shellTooOld).toBe(false);
  });
});

describe('shell state answers', () => {
  it.each([
    ['idle', 'none'],
    [{ state: 'stopped' }, 'none'],
    [{ status: 'pause' }, 'pause'],
    ['interrupted', 'pause'],
    ['recording', 'rec'],
    ['starting', 'rec'],
    [undefined, null],
    [{ seconds: 3 }, null],
  ] as const)('%j reads as %s', (answer, mode) => {
    expect(readShellState(answer).mode).toBe(mode);
  });
});

describe('the page\'s shell link', () => {
  it('looks for a late recorder every 500 ms, at most 20 more times, and attaches once', () => {
    const timers: (() => void)[] = [];
    const relay: { isNative: boolean; recorder?: ShellRecorderLike } = { isNative: true };
    const link = createShellLink({ relay: () => relay, setTimeout: (fn, ms) => (expect(ms).toBe(500), timers.push(fn)) });
    link.attach();
    link.attach();
    for (let i = 0; i < 3; i++) timers[i]!();
    const { shell } = fakeShell();
    relay.recorder = shell;
    timers[3]!();
    expect(shell.on).toHaveBeenCalledTimes(4);
    expect(timers).toHaveLength(4);
  });

  it('gives up after 20 retries, and never looks outside the shell', () => {
    const timers: (() => void)[] = [];
    const link = createShellLink({ relay: () => ({ isNative: true }), setTimeout: (fn) => timers.push(fn) });
    link.attach();
    for (let i = 0; i < timers.length; i++) timers[i]!();
    expect(timers).toHaveLength(SHELL_RETRIES);

    const browser: (() => void)[] = [];
    createShellLink({ relay: () => undefined, setTimeout: (fn) => browser.push(fn) }).attach();
    expect(browser).toHaveLength(0);
  });

  it('keeps a failure reported while no view listens for the next view', () => {
    const { shell, emit } = fakeShell();
    const link = createShellLink({ relay: () => ({ isNative: true, recorder: shell }), setTimeout: () => 0 });
    link.attach();
    emit('failed', { message: 'Mikrofon belegt' });
    const seen: ShellEvent[] = [];
    link.subscribe((e) => seen.push(e));
    emit('segmentReady', { last: true });
    expect(seen).toEqual([{ type: 'failed', message: 'Mikrofon belegt', last: undefined }, { type: 'segmentReady', message: undefined, last: true }]);
  });
});
