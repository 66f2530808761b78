// One meeting: its processing state or failure, the protocol, decisions,
// questions, dates and tasks to hand on, participants with their consents,
// the transcript with named speakers, renaming and deleting.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { ConfirmDialog } from '../../core/components/ConfirmDialog';
import { useStore } from '../../core/store';
import type { MeetingRecord } from './api';
import { isProcessing, lengthText, parseTranscript, relativeDay, speakerLabels } from './meeting-rules';
import type { MeetingsStore } from './meetings-store';
import { consentOf } from './participant-picker';
import { CONSENT_TEXTS as C, DETAIL_TEXTS as T, LIST_TEXTS as L, START_TEXTS as S } from './texts';

export interface MeetingDetailProps {
  store: MeetingsStore;
  now: Date;
  onConsents(): void;
  /** The address of a voice sample. */
  sampleUrl(n: number): string;
}

interface DateItem {
  title?: string;
  start?: string;
  location?: string;
}

const texts = (list: unknown): string[] => (Array.isArray(list) ? list.filter((t): t is string => typeof t === 'string' && t.trim() !== '') : []);

export function MeetingDetail({ store, now, onConsents, sampleUrl }: MeetingDetailProps) {
  const s = useStore(store.state);
  const m = s.meeting;
  const [confirming, setConfirming] = useState(false);
  // the dialog takes the focus whenever this changes: it must outlive the polls behind it
  const cancelDelete = useCallback(() => setConfirming(false), []);
  const errors = [s.detailError, s.actionError].filter(Boolean);
  return (
    <section class="meet-detail" aria-labelledby={m ? 'meet-detail-title' : undefined}>
      <button type="button" class="meet-back" onClick={() => void store.close()}>
        ← {T.back}
      </button>
      {m ? (
        <>
          <h2 id="meet-detail-title">{m.titel || L.untitled}</h2>
          <p class="meet-muted">{[relativeDay(m.started_at, now), lengthText(m.duration_sec)].filter(Boolean).join(' · ')}</p>
        </>
      ) : null}
      {errors.length > 0 ? (
        <div class="meet-error" role="alert">
          <strong>{T.errorTitle}</strong> {errors.join(' ')}
        </div>
      ) : null}
      {m ? <Body m={m} store={store} now={now} onConsents={onConsents} sampleUrl={sampleUrl} onDelete={() => setConfirming(true)} /> : null}
      {confirming ? (
        <ConfirmDialog
          question={T.deleteTitle}
          detail={T.deleteBody}
          confirmLabel={T.delete}
          cancelLabel={S.cancel}
          busyLabel={s.busy?.action === 'delete' ? T.deleting : null}
          onCancel={cancelDelete}
          onConfirm={() => void store.remove().then((gone) => !gone && setConfirming(false))}
        />
      ) : null}
    </section>
  );
}

function Body({ m, store, now, onConsents, sampleUrl, onDelete }: { m: MeetingRecord; store: MeetingsStore; now: Date; onConsents(): void; sampleUrl(n: number): string; onDelete(): void }) {
  const s = useStore(store.state);
  const meta = (m.ai_meta ?? {}) as Record<string, unknown>;
  const privat = meta.privat === true;
  const decisions = texts(meta.beschluesse);
  const questions = texts(meta.offene_fragen);
  const mentioned = texts(meta.teilnehmer);
  const dates = (Array.isArray(meta.termine) ? meta.termine : []) as DateItem[];
  const tasks = m.action_items ?? [];
  const errorMessage = (meta.error as { message?: string } | undefined)?.message;
  const busy = s.busy;
  const openTasks = tasks.filter((_, i) => !s.handed.has(i)).length;
  return (
    <>
      {isProcessing(m.status) ? (
        <div class="meet-note" role="status">
          <strong>{T.processing}</strong>
          <p>{m.status === 'neu' ? T.processingNew : T.processingTranscribed}</p>
          <p class="meet-muted">{T.selfUpdating}</p>
        </div>
      ) : null}
      {m.status === 'fehler' ? (
        <div class="meet-note meet-failed">
          <strong>{T.failedTitle}</strong>
          <p>{errorMessage || T.failedNoReason}</p>
        </div>
      ) : null}
      {privat ? (
        <div class="meet-note">
          <strong>{T.privateTitle}</strong>
          <p>{T.privateBody}</p>
        </div>
      ) : null}
      {m.summary ? (
        <Block title={T.protocol}>
          <p class="meet-summary">{m.summary}</p>
        </Block>
      ) : null}
      {decisions.length ? <TextList title={T.decisions} items={decisions} /> : null}
      {questions.length ? <TextList title={T.questions} items={questions} /> : null}
      {dates.length ? (
        <Block title={T.dates}>
          <ul class="meet-items">
            {dates.map((d, i) => (
              <li key={i}>
                <span>{[d.title || T.dateUntitled, relativeDay(d.start, now), d.location].filter(Boolean).join(' · ')}</span>
                {s.entered.has(i) ? (
                  <span class="meet-done">✓{T.entered}</span>
                ) : (
                  <button type="button" disabled={busy !== null} onClick={() => void store.enterDate(i)}>
                    {busy?.action === 'date' && busy.index === i ? T.entering : T.toCalendar}
                  </button>
                )}
              </li>
            ))}
          </ul>
        </Block>
      ) : null}
      <Block title={T.participants(m.teilnehmer?.length ?? 0)}>
        <button type="button" onClick={onConsents}>
          {T.consents}
        </button>
        {m.teilnehmer?.length ? (
          <ul class="meet-items">
            {m.teilnehmer.map((p) => {
              const c = consentOf(p.name, m.einwilligungen);
              return (
                <li key={p.id}>
                  {p.name}{' '}
                  <span class="meet-muted">
                    {c ? `${c.art === 'elektronisch' ? C.electronic : C.oral}${c.text_version ? T.consentVersion(c.text_version) : ''}` : T.noProof}
                  </span>
                </li>
              );
            })}
          </ul>
        ) : (
          <p class="meet-muted">{T.noRound}</p>
        )}
      </Block>
      {mentioned.length ? <TextList title={T.mentioned} items={mentioned} /> : null}
      {tasks.length ? (
        <Block title={T.tasks(tasks.length)}>
          <ul class="meet-items">
            {tasks.map((t, i) => (
              <li key={i}>
                <span>
                  <strong>{t.title}</strong>
                  <span class="meet-muted"> {[t.owner, t.due ? T.due(relativeDay(t.due, now, true) || t.due) : ''].filter(Boolean).join(' · ') || T.noOwner}</span>
                </span>
                {s.handed.has(i) ? (
                  <span class="meet-done">✓{T.handedOver}</span>
                ) : (
                  <button type="button" disabled={busy !== null} onClick={() => void store.handOver(i)}>
                    {busy?.action === 'task' && busy.index === i ? T.handingOver : T.toTasks}
                  </button>
                )}
              </li>
            ))}
          </ul>
          {openTasks > 1 ? (
            <button type="button" disabled={busy !== null} onClick={() => void store.handOver()}>
              {busy?.action === 'allTasks' ? T.handingOver : T.allToTasks}
            </button>
          ) : null}
          <p class="meet-muted">{T.tasksNote}</p>
        </Block>
      ) : null}
      {m.transcript ? <Transcript m={m} /> : null}
      <Rename m={m} store={store} sampleUrl={sampleUrl} />
      {m.transcript && (m.status === 'fehler' || m.status === 'fertig' || privat) ? (
        <button type="button" disabled={busy !== null} onClick={() => void store.summarize()}>
          {busy?.action === 'summarize' ? T.summarizing : T.summarize}
        </button>
      ) : null}
      <button type="button" class="meet-danger" disabled={busy !== null} onClick={onDelete}>
        {T.delete}
      </button>
      {m.audio_deleted_at ? <p class="meet-muted">{T.audioDeleted(relativeDay(m.audio_deleted_at, now, true) || m.audio_deleted_at)}</p> : null}
    </>
  );
}

function Block({ title, children }: { title: string; children: preact.ComponentChildren }) {
  return (
    <section class="meet-block">
      <h3>{title}</h3>
      {children}
    </section>
  );
}

function TextList({ title, items }: { title: string; items: string[] }) {
  return (
    <Block title={title}>
      <ul class="meet-items">
        {items.map((t, i) => (
          <li key={i}>{t}</li>
        ))}
      </ul>
    </Block>
  );
}

function Transcript({ m }: { m: MeetingRecord }) {
  const [open, setOpen] = useState(false);
  const lines = useMemo(() => parseTranscript(m.transcript, m.speakers), [m.transcript, m.speakers]);
  return (
    <section class="meet-block">
      <button type="button" aria-expanded={open} onClick={() => setOpen(!open)}>
        {open ? T.hideTranscript : T.showTranscript}
      </button>
      {open ? (
        <ol class="meet-transcript">
          {lines.map((l, i) =>
            l.kind === 'said' ? (
              <li key={i}>
                <span class="meet-time">{l.time}</span> <strong>{l.speaker}</strong> {l.text}
              </li>
            ) : (
              <li key={i} class="meet-plain">
                {l.text}
              </li>
            ),
          )}
        </ol>
      ) : null}
    </section>
  );
}

function Rename({ m, store, sampleUrl }: { m: MeetingRecord; store: MeetingsStore; sampleUrl(n: number): string }) {
  const s = useStore(store.state);
  const labels = useMemo(() => {
    const found = speakerLabels(parseTranscript(m.transcript));
    return [...new Set([...found, ...(m.speakers ?? []).map((sp) => sp.label)])];
  }, [m.transcript, m.speakers]);
  const given = (label: string) => m.speakers?.find((sp) => sp.label === label)?.name ?? '';
  const [title, setTitle] = useState(m.titel ?? '');
  const [names, setNames] = useState<Record<string, string>>({});
  const [playing, setPlaying] = useState<string | null>(null);
  const audio = useRef<HTMLAudioElement | null>(null);
  useEffect(() => () => audio.current?.pause(), []);
  const samples = (Array.isArray(m.ai_meta?.stimmproben) ? m.ai_meta.stimmproben : []) as { label: string; n: number }[];
  const changed = title !== (m.titel ?? '') || labels.some((l) => l in names && names[l] !== given(l));
  const suggested = (m.teilnehmer ?? []).map((p) => p.name);
  const play = (label: string, n: number) => {
    audio.current?.pause();
    if (playing === label) return setPlaying(null);
    const a = new Audio(sampleUrl(n));
    audio.current = a;
    a.onended = () => setPlaying(null);
    void a.play().catch(() => setPlaying(null));
    setPlaying(label);
  };
  return (
    <section class="meet-block">
      <h3>{T.titleAndSpeakers}</h3>
      <input type="text" aria-label={T.titleAndSpeakers} value={title} onInput={(e) => setTitle(e.currentTarget.value)} />
      <datalist id="meet-names">
        {suggested.map((n) => (
          <option key={n} value={n} />
        ))}
      </datalist>
      {labels.map((label) => {
        const sample = samples.find((x) => x.label === label);
        return (
          <div key={label} class="meet-speaker">
            <label>
              {label}{' '}
              <input type="text" list="meet-names" value={names[label] ?? given(label)} onInput={(e) => setNames({ ...names, [label]: e.currentTarget.value })} />
            </label>
            {sample ? (
              <button type="button" onClick={() => play(label, sample.n)}>
                {playing === label ? T.stopSample : T.playSample}
              </button>
            ) : null}
          </div>
        );
      })}
      {changed ? (
        <button
          type="button"
          disabled={s.busy !== null}
          onClick={() => void store.save(title, Object.fromEntries(labels.map((l) => [l, names[l] ?? given(l)])))}
        >
          {s.busy?.action === 'save' ? T.saving : T.save}
        </button>
      ) : null}
    </section>
  );
}
