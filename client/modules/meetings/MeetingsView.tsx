// The "Besprechungen" pane: the recording card, the list of recorded
// meetings, and one meeting opened from it. The view models do the work; this
// file wires them to the service and the page, and releases both on leaving.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { useDialogKeys } from '../../core/components/use-dialog-keys';
import type { ModuleViewProps } from '../../core/frame/module-descriptor';
import { useStore } from '../../core/store';
import { meetingsApi, type MeetingParticipant, type MeetingRecord } from './api';
import { ConsentDialog } from './ConsentDialog';
import { createMeetingRecorder, type MeetingRecorderDeps } from './meeting-recorder';
import { isProcessing, rowDetails } from './meeting-rules';
import { MeetingDetail } from './MeetingDetail';
import { MeetingRecorderCard } from './MeetingRecorderCard';
import { createMeetingsStore, type MeetingsDeps } from './meetings-store';
import { pageRecorderDeps } from './page-recorder';
import { ParticipantPicker } from './ParticipantPicker';
import { LIST_TEXTS as L, NAV_LABEL, START_TEXTS as S } from './texts';
import './meetings.css';

type MeetingsApi = typeof meetingsApi;

export interface MeetingsViewProps extends Partial<ModuleViewProps> {
  /** Replace the service (tests). */
  api?: Partial<MeetingsApi>;
  /** Replace the page's recorder parts (tests). */
  recorderDeps?: Partial<MeetingRecorderDeps>;
  now?: () => Date;
}

export function MeetingsView({ api: apiOverride, recorderDeps, now = () => new Date() }: MeetingsViewProps) {
  const [api] = useState<MeetingsApi>(() => ({ ...meetingsApi, ...apiOverride }));
  const [store] = useState(() =>
    createMeetingsStore({
      ...(api as unknown as Omit<MeetingsDeps, 'setTimeout' | 'clearTimeout'>),
      setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
      clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
    }),
  );
  const [recorder] = useState(() =>
    createMeetingRecorder({
      ...pageRecorderDeps(),
      meetingCreate: api.meetingCreate,
      meetingAudio: api.meetingAudio,
      meetingDelete: api.meetingDelete,
      onListChanged: () => void store.loadList(),
      onOpen: (id) => void store.open(id),
      ...recorderDeps,
    }),
  );
  useEffect(() => {
    void store.loadList();
    void recorder.init();
    return () => {
      store.dispose();
      recorder.dispose();
    };
  }, [store, recorder]);

  const s = useStore(store.state);
  const r = useStore(recorder.state);
  const [starting, setStarting] = useState(false);
  const [consentFor, setConsentFor] = useState<MeetingRecord['id'] | null>(null);
  const closeStart = useCallback(() => setStarting(false), []);
  const closeConsent = useCallback(() => {
    setConsentFor(null);
    if (store.state.get().openId !== null) void store.reloadMeeting();
  }, [store]);
  const at = now();

  if (s.view === 'off') {
    return (
      <section class="meet-view" aria-labelledby="meet-head">
        <h2 id="meet-head">{L.offTitle}</h2>
        <p class="meet-muted">{L.offBody}</p>
      </section>
    );
  }
  const recording = r.mode !== 'none';
  const showCard = recording || s.openId === null;
  return (
    <section class="meet-view" aria-labelledby="meet-head">
      {s.openId === null ? <h2 id="meet-head">{NAV_LABEL}</h2> : null}
      {showCard ? <MeetingRecorderCard recorder={recorder} onStart={() => setStarting(true)} onConsents={() => setConsentFor(r.meetingId)} /> : null}
      {r.error ? (
        <p class="meet-error" role="alert">
          {r.error}
        </p>
      ) : null}
      {s.openId !== null ? (
        <MeetingDetail store={store} now={at} onConsents={() => setConsentFor(s.openId)} sampleUrl={(n) => api.meetingStimmprobe(s.openId!, n)} />
      ) : (
        <MeetingList meetings={s.meetings} view={s.view} error={s.listError} now={at} onOpen={(id) => void store.open(id)} />
      )}
      {starting ? (
        <StartDialog
          busy={r.busy}
          onCancel={closeStart}
          onStart={async (people) => {
            if (await recorder.start(people)) setStarting(false);
          }}
        />
      ) : null}
      {consentFor !== null ? <ConsentDialog meetingId={consentFor} api={api} onClose={closeConsent} /> : null}
    </section>
  );
}

function MeetingList({ meetings, view, error, now, onOpen }: { meetings: MeetingRecord[]; view: string; error: string | null; now: Date; onOpen(id: MeetingRecord['id']): void }) {
  if (view === 'loading') return null;
  if (view === 'err') return <p class="meet-error">{L.loadErrorEmpty}</p>;
  return (
    <>
      {error ? (
        <p class="meet-error" role="alert">
          {error}
        </p>
      ) : null}
      {meetings.length === 0 ? (
        <div class="meet-empty">
          <p>{L.empty}</p>
          <p class="meet-muted">{L.emptyHint}</p>
        </div>
      ) : (
        <ul class="meet-list" aria-label={NAV_LABEL}>
          {meetings.map((m) => (
            <li key={m.id}>
              <button type="button" class={`meet-row${isProcessing(m.status) ? ' meet-busy' : ''}`} onClick={() => onOpen(m.id)}>
                <span class="meet-row-title">
                  {m.status === 'fehler' ? (
                    <span class="meet-warn" role="img" aria-label={L.failed}>
                      ⚠{' '}
                    </span>
                  ) : null}
                  {m.titel || L.untitled}
                </span>
                <span class="meet-muted">{rowDetails(m, now)}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      <p class="meet-muted">{L.retention}</p>
    </>
  );
}

function StartDialog({ busy, onCancel, onStart }: { busy: boolean; onCancel(): void; onStart(people: MeetingParticipant[]): void }) {
  const [people, setPeople] = useState<MeetingParticipant[]>([]);
  const [agreed, setAgreed] = useState(false);
  const cancel = useRef<HTMLButtonElement>(null);
  useDialogKeys(cancel, onCancel);
  return (
    <div class="overlay" onMouseDown={(e) => e.target === e.currentTarget && onCancel()}>
      <div class="dialog meet-dialog" role="dialog" aria-modal="true" aria-labelledby="meet-start-title">
        <h3 id="meet-start-title">{S.title}</h3>
        <p>{S.hint}</p>
        <ParticipantPicker value={people} onChange={setPeople} />
        <label class="meet-check">
          <input type="checkbox" checked={agreed} onChange={(e) => setAgreed(e.currentTarget.checked)} />
          {S.consent}
        </label>
        <p class="meet-muted">{S.consentNote}</p>
        <div class="dialog-buttons">
          <button type="button" class="dialog-primary" disabled={!agreed || busy} onClick={() => onStart(people)}>
            {busy ? S.starting : S.start}
          </button>
          <button type="button" ref={cancel} onClick={onCancel}>
            {S.cancel}
          </button>
        </div>
      </div>
    </div>
  );
}
