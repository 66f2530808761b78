// The compact call list of the small window and the phone layout: one line per
// call, a click unfolds the row with its call-back, transcript, summary and
// hand-over.
import { useState } from 'preact/hooks';
import { historyApi } from '../api';
import type { HistoryState } from '../history-store';
import { formatDuration, type DayGroup, type InteractionRow } from '../rows';
import { HISTORY_TEXTS as T } from '../texts';
import { callBack, personButtons, StatusIcon, type ListActions } from './row-parts';
import { callBackTarget, contactOf, displayName, metaLine } from './row-view';

function itemText(item: unknown): string {
  if (typeof item === 'string') return item;
  const o = (item ?? {}) as { text?: unknown; title?: unknown };
  return String(o.text ?? o.title ?? '');
}

function Unfolded({ api, row, state }: { api: ListActions; row: InteractionRow; state: HistoryState }) {
  const [noNumber, setNoNumber] = useState(false);
  const contact = contactOf(row, api.contacts);
  const result = state.results[row.id] ?? {};
  const transcript = result.transcript ?? result.note?.transcript ?? row.transcript;
  const summary = result.note?.summary ?? row.summary;
  const items = result.note?.action_items ?? result.note?.actionItems ?? [];
  const C = T.compact;
  return (
    <div class="hist-unfolded">
      <div class="hist-unfolded-buttons">
        <button
          type="button"
          onClick={() => {
            if (callBackTarget(row, contact)) callBack(api, row, contact);
            else setNoNumber(true);
          }}
        >
          {C.callBack}
        </button>
        {row.hasRecording && !transcript ? (
          <button type="button" disabled={result.transcribing} onClick={() => void api.store.transcribe(row)}>
            {C.transcribe}
          </button>
        ) : null}
        <button type="button" disabled={!(row.hasRecording || transcript) || result.noting} onClick={() => void api.store.note(row)}>
          {C.summarize}
        </button>
        {summary || transcript ? (
          <button type="button" onClick={() => void api.store.toBrenna(row)}>
            {C.brenna}
          </button>
        ) : null}
      </div>
      {noNumber ? <p class="hist-error">{C.noNumber}</p> : null}
      {result.brenna !== undefined ? <p class="hist-brenna">{result.brenna ? C.brennaDone : C.brennaDown}</p> : null}
      {result.error ? <p class="hist-error">{result.error}</p> : null}
      {row.hasRecording ? <audio controls preload="none" src={historyApi.recordingUrl(row.interactionId)} /> : <p class="hist-hint">{C.noRecording}</p>}
      {summary ? (
        <div class="hist-summary">
          <p>{summary}</p>
          {Array.isArray(items) && items.length ? (
            <ul>
              {items.map((it, i) => (
                <li key={i}>{itemText(it)}</li>
              ))}
            </ul>
          ) : null}
        </div>
      ) : transcript ? (
        <p class="hist-transcript">{`„${transcript}“`}</p>
      ) : null}
    </div>
  );
}

export function InteractionList({ api, days, state }: { api: ListActions; days: readonly DayGroup[]; state: HistoryState }) {
  const [open, setOpen] = useState<string | null>(null);
  return (
    <div class="hist-compact">
      {days.map((d) => (
        <section key={d.day} aria-label={d.day}>
          <h3 class="hist-day">{d.day}</h3>
          <ul>
            {d.rows.map(({ row, count }) => {
              const contact = contactOf(row, api.contacts);
              const name = displayName(row, contact);
              const sheet = (e: Event) => {
                e.stopPropagation();
                api.openSheet({ id: row.contactId, phone: row.phone, name });
              };
              const meta = metaLine(row);
              const who = personButtons({ row, name, count, contact, size: 32, onOpen: sheet });
              const unfolded = open === row.id;
              return (
                <li key={row.id} class={`hist-item hist-${row.direction}`}>
                  <div class="hist-item-line" onClick={() => setOpen(unfolded ? null : row.id)}>
                    <StatusIcon row={row} />
                    {who.avatar}
                    <span class="hist-who">
                      {who.name}
                      <span class="hist-sub">
                        {row.duration !== null ? `${formatDuration(row.duration)} · ` : ''}
                        {contact?.company ?? ''}
                        {row.hasRecording ? <span class="hist-rec"> {T.rec}</span> : null}
                        {row.doorShots > 0 ? (
                          <button
                            type="button"
                            class="hist-icon"
                            title={T.doorShots}
                            aria-label={T.doorShots}
                            onClick={(e) => {
                              e.stopPropagation();
                              api.openDoor(row, name);
                            }}
                          >
                            📷
                          </button>
                        ) : null}
                      </span>
                      {meta ? <span class="hist-meta">{meta}</span> : null}
                    </span>
                    <span class="hist-when">{row.time}</span>
                    <button type="button" class="hist-unfold" aria-expanded={unfolded} aria-label={name} onClick={(e) => (e.stopPropagation(), setOpen(unfolded ? null : row.id))}>
                      {unfolded ? '▴' : '▾'}
                    </button>
                  </div>
                  {unfolded ? <Unfolded api={api} row={row} state={state} /> : null}
                </li>
              );
            })}
          </ul>
        </section>
      ))}
    </div>
  );
}
