// The call list under day heads: the same data and actions as the table, in
// rows that fit a narrower centre pane.
import { useState } from 'preact/hooks';
import { Avatar } from '../../../core/components/Avatar';
import type { HistoryState } from '../history-store';
import { formatDuration, withCount, type DayGroup } from '../rows';
import { markText, RowActions, RowMenu, StatusIcon, type ListActions } from './row-parts';
import { contactOf, displayName, rowTooltip, secondLine } from './row-view';

export function DayList({ api, days, state }: { api: ListActions; days: readonly DayGroup[]; state: HistoryState }) {
  const [menu, setMenu] = useState<string | null>(null);
  return (
    <div class="hist-days">
      {days.map((d) => (
        <section key={d.day} aria-label={d.day}>
          <h3 class="hist-day">{d.day}</h3>
          <ul class="hist-day-rows">
            {d.rows.map(({ row, count }) => {
              const contact = contactOf(row, api.contacts);
              const name = displayName(row, contact);
              const open = () => api.openSheet({ id: row.contactId, phone: row.phone, name });
              const mark = markText(state.marks[row.id]);
              return (
                <li key={row.id} class={`hist-row hist-${row.direction}`} title={rowTooltip(row, contact)}>
                  <StatusIcon row={row} />
                  <button type="button" class="hist-avatar" aria-label={name} onClick={open}>
                    <Avatar name={name} colourKey={row.contactId ?? name} photo={contact?.photo} size={32} />
                  </button>
                  <span class="hist-who">
                    <button type="button" class={`hist-name${row.direction === 'missed' ? ' hist-missed-name' : ''}`} onClick={open}>
                      {withCount(name, count)}
                    </button>
                    <span class="hist-sub">{secondLine(row, contact)}</span>
                    {mark ? <span class="hist-mark">{mark}</span> : null}
                  </span>
                  <span class="hist-when">
                    {row.time}
                    {row.duration !== null ? ` · ${formatDuration(row.duration)}` : ''}
                  </span>
                  <RowActions api={api} row={row} contact={contact} name={name} state={state} onMenu={() => setMenu(menu === row.id ? null : row.id)} />
                  {menu === row.id ? <RowMenu api={api} row={row} contact={contact} state={state} onClose={() => setMenu(null)} /> : null}
                </li>
              );
            })}
          </ul>
        </section>
      ))}
    </div>
  );
}
