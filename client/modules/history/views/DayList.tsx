// The call list under day heads: the same data and actions as the table, in
// rows that fit a narrower centre pane.
import { useState } from 'preact/hooks';
import type { HistoryState } from '../history-store';
import { formatDuration, type DayGroup } from '../rows';
import { markText, personButtons, RowActions, RowMenu, StatusIcon, type ListActions } from './row-parts';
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
              const who = personButtons({ row, name, count, contact, size: 32, onOpen: open });
              return (
                <li key={row.id} class={`hist-row hist-${row.direction}`} title={rowTooltip(row, contact)}>
                  <StatusIcon row={row} />
                  {who.avatar}
                  <span class="hist-who">
                    {who.name}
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
