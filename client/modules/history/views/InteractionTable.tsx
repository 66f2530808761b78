// The call list as a table for the large window.
import { Fragment } from 'preact';
import { useState } from 'preact/hooks';
import type { HistoryState } from '../history-store';
import { formatDuration, type DayGroup } from '../rows';
import { HISTORY_TEXTS as T } from '../texts';
import { markText, personButtons, RowActions, RowMenu, StatusIcon, type ListActions } from './row-parts';
import { contactOf, displayName, displayNumber } from './row-view';

export function InteractionTable({ api, days, state }: { api: ListActions; days: readonly DayGroup[]; state: HistoryState }) {
  const [menu, setMenu] = useState<string | null>(null);
  const C = T.columns;
  return (
    <table class="hist-table">
      <thead>
        <tr>
          <th aria-hidden="true" />
          <th>{C.name}</th>
          <th>{C.number}</th>
          <th>{C.status}</th>
          <th>{C.when}</th>
          <th>{C.duration}</th>
          <th>{C.line}</th>
          <th title={C.partnerTitle}>{C.partner}</th>
          <th aria-hidden="true" />
        </tr>
      </thead>
      <tbody>
        {days.flatMap((d) =>
          d.rows.map(({ row, count }) => {
            const contact = contactOf(row, api.contacts);
            const name = displayName(row, contact);
            const open = () => api.openSheet({ id: row.contactId, phone: row.phone, name });
            const mark = markText(state.marks[row.id]);
            const who = personButtons({ row, name, count, contact, size: 28, onOpen: open });
            return (
              <Fragment key={row.id}>
                <tr class={`hist-row hist-${row.direction}`}>
                  <td>
                    {who.avatar}
                  </td>
                  <td>
                    {who.name}
                    {mark ? <span class="hist-mark">{mark}</span> : null}
                  </td>
                  <td>{displayNumber(row, contact) ?? T.none}</td>
                  <td>
                    <StatusIcon row={row} />
                  </td>
                  <td>{`${row.day} · ${row.time}`}</td>
                  <td>{formatDuration(row.duration)}</td>
                  <td>{row.viaGroup ?? T.none}</td>
                  <td>{row.partner ?? T.none}</td>
                  <td>
                    <RowActions api={api} row={row} contact={contact} name={name} state={state} onMenu={() => setMenu(menu === row.id ? null : row.id)} />
                  </td>
                </tr>
                {menu === row.id ? (
                  <tr class="hist-menu-row">
                    <td colSpan={9}>
                      <RowMenu api={api} row={row} contact={contact} state={state} onClose={() => setMenu(null)} />
                    </td>
                  </tr>
                ) : null}
              </Fragment>
            );
          }),
        )}
      </tbody>
    </table>
  );
}
