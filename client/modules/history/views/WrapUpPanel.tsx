// The after-call dialog "KI-Gesprächsnotiz": stores the fresh recording, then
// offers a summary, the transcript only, or discarding it; shows the note.
import { useEffect, useState } from 'preact/hooks';
import { Avatar } from '../../../core/components/Avatar';
import { formatTime, parseServerTime } from '../../../core/server-time';
import { useStore } from '../../../core/store';
import { formatDuration } from '../rows';
import { NOTE_CATEGORIES, WRAP_UP_TEXTS as T } from '../texts';
import type { ActionItem, WrapUp } from '../wrap-up';

const TYPE_SYMBOL: Record<string, string> = { task: '✓', appointment: '📅', service_order: '🔧' };
const SHORT_MONTHS = ['Jan', 'Feb', 'Mär', 'Apr', 'Mai', 'Jun', 'Jul', 'Aug', 'Sep', 'Okt', 'Nov', 'Dez'];

/** "DD.MM." of a due date given as "YYYY-MM-DD…". */
function dueText(due: string | null): string {
  const m = due ? /^(\d{4})-(\d{2})-(\d{2})/.exec(due) : null;
  return m ? T.due(`${m[3]}.${m[2]}.`) : T.noDue;
}

function Item({ item }: { item: ActionItem }) {
  const pct = item.confidence === null ? null : Math.round(item.confidence * 100);
  return (
    <li class="wrapup-item">
      <span aria-hidden="true">{TYPE_SYMBOL[item.type] ?? '✓'}</span> <span>{item.title}</span>{' '}
      <span class="wrapup-owner">{item.owner === 'kunde' ? T.customer : T.us}</span> <span>{dueText(item.due)}</span>
      {pct !== null ? <span class={pct < 60 ? 'wrapup-low' : 'wrapup-conf'}> {`${pct} %`}</span> : null}
    </li>
  );
}

export interface WrapUpPanelProps {
  wrapUp: WrapUp;
  onClose(): void;
}

export function WrapUpPanel({ wrapUp, onClose }: WrapUpPanelProps) {
  const s = useStore(wrapUp);
  const [showTranscript, setShowTranscript] = useState(false);
  const close = () => {
    wrapUp.close();
    onClose();
  };
  useEffect(() => {
    void wrapUp.begin();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [wrapUp]);

  const input = wrapUp.input;
  const hasRecording = !!input.wav;
  const r = s.result;
  const meta = r?.meta ?? null;
  const started = parseServerTime(input.record.started_at);
  const transcriptToggle = (
    <div class="wrapup-transcript">
      <button type="button" aria-expanded={showTranscript} onClick={() => setShowTranscript(!showTranscript)}>
        {showTranscript ? T.hideTranscript : T.showTranscript}
      </button>
      {showTranscript ? <p>{r?.transcript || T.noTranscript}</p> : null}
    </div>
  );

  return (
    <div class="overlay" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div class="dialog wrapup" role="dialog" aria-modal="true" aria-labelledby="wrapup-title">
        <h2 id="wrapup-title">{T.title}</h2>
        {s.phase === 'uploading' ? <p role="status">{T.uploading}</p> : null}
        {s.phase === 'summarizing' ? <p role="status">{T.summarizing}</p> : null}
        {s.phase === 'transcribing' ? <p role="status">{T.transcribing}</p> : null}
        {s.phase === 'decide' ? (
          <div class="wrapup-decide">
            <p>{T.decide}</p>
            <button type="button" disabled={!hasRecording} onClick={() => void wrapUp.summarize()}>
              <strong>{T.summary}</strong> <span>{T.summaryHint}</span>
            </button>
            <button type="button" disabled={!hasRecording} onClick={() => void wrapUp.transcribeOnly()}>
              <strong>{T.transcript}</strong> <span>{T.transcriptHint}</span>
            </button>
            {!hasRecording ? <p class="wrapup-hint">{T.noRecording}</p> : null}
            <button type="button" onClick={close}>
              <strong>{T.discard}</strong> <span>{T.discardHint}</span>
            </button>
          </div>
        ) : null}
        {s.phase === 'done' ? (
          <div class="wrapup-done">
            <div class="wrapup-head">
              <Avatar name={input.name || T.conversation} size={36} />
              <div>
                <strong>{input.name || T.conversation}</strong>
                <div>{[input.number, T.minutes(formatDuration(input.seconds)), started ? formatTime(started) : ''].filter(Boolean).join(' · ')}</div>
              </div>
              {meta?.category ? <span class="chip">{NOTE_CATEGORIES[meta.category] ?? meta.category}</span> : null}
              {meta?.callback_required ? <span class="chip">{T.callback}</span> : null}
            </div>
            {meta?.is_business === false ? (
              <div class="wrapup-private">
                <span aria-hidden="true">{T.privateIcon}</span> <strong>{T.privateTitle}</strong>
                <p>{T.privateText}</p>
              </div>
            ) : (
              <>
                <h3>{T.essence}</h3>
                <p>{r?.summary || T.noSummary}</p>
                {meta?.outcome ? <p>{T.outcome(meta.outcome)}</p> : null}
                {r?.actionItems.length ? (
                  <>
                    <h3>{T.tasks}</h3>
                    <ul>
                      {r.actionItems.map((it, i) => (
                        <Item key={i} item={it} />
                      ))}
                    </ul>
                  </>
                ) : null}
                {meta?.appointments?.length ? (
                  <>
                    <h3>{T.appointments}</h3>
                    <ul>
                      {meta.appointments.map((a, i) => {
                        const d = parseServerTime(a.start);
                        const day = d ? new Intl.DateTimeFormat('de-DE', { timeZone: 'Europe/Berlin', day: 'numeric', month: 'numeric' }).formatToParts(d) : [];
                        const dd = day.find((p) => p.type === 'day')?.value ?? '';
                        const mm = Number(day.find((p) => p.type === 'month')?.value ?? 0);
                        return (
                          <li key={i} class="wrapup-appointment">
                            <span class="wrapup-date">
                              {dd} {SHORT_MONTHS[mm - 1] ?? ''}
                            </span>{' '}
                            <span>{`${a.title || T.appointment}${d ? ` · ${T.at(formatTime(d))}` : ''}`}</span>
                            {a.location ? <span class="wrapup-location"> {a.location}</span> : null}
                          </li>
                        );
                      })}
                    </ul>
                  </>
                ) : null}
              </>
            )}
            {transcriptToggle}
          </div>
        ) : null}
        {s.phase === 'error' ? (
          <div class="wrapup-error" role="alert">
            <strong>{T.failed}</strong>
            <p>{s.error || T.failedDefault}</p>
            <button type="button" onClick={() => void wrapUp.retry()}>
              {T.retry}
            </button>
          </div>
        ) : null}
        {s.phase === 'done' || s.phase === 'error' ? (
          <div class="dialog-buttons">
            {r?.summary ? (
              <button type="button" title={T.againTitle} onClick={() => void wrapUp.again()}>
                {T.again}
              </button>
            ) : null}
            <button type="button" onClick={close}>
              {T.close}
            </button>
            {s.phase === 'done' ? (
              <button type="button" onClick={() => void wrapUp.toBrenna()}>
                {T.toBrenna}
              </button>
            ) : null}
            {s.brenna ? <p role="status">{s.brenna}</p> : null}
          </div>
        ) : null}
      </div>
    </div>
  );
}
