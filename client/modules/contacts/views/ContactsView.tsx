// The "Kontakte" view: the company's address book as a searchable list in
// letter groups. A row opens the detail panel, the panel's edit opens the data
// sheet. With thousands of contacts only the first rows are built; more follow
// as the end of the list comes into sight.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { config } from '../../../core/config';
import { Avatar } from '../../../core/components/Avatar';
import type { ModuleViewProps } from '../../../core/frame/module-descriptor';
import { useStore, type ReadableStore } from '../../../core/store';
import { historyStore, type InteractionRecord } from '../../history';
import type { ContactEntry } from '../contact-entry';
import { contactsStore, type ContactsState } from '../contacts-store';
import { createNarrowingFilter, groupContacts, listRows, prepareSearch } from './contact-list';
import type { SheetApi } from './contact-sheet-model';
import { ContactDetailPanel, contactDialTarget } from './ContactDetailPanel';
import { ContactSheet } from './ContactSheet';
import { LIST_TEXTS as T } from './texts';
import './contacts.css';

/** Rows built at first and added each time the end of the list comes into sight. */
export const PAGE_ROWS = 40;
const SEARCH_PREP_STEP = 500;

export interface ContactsViewProps extends ModuleViewProps {
  /** The page's address book; the module's store when absent. */
  store?: ReadableStore<ContactsState>;
  /** The loaded call list (the panel's latest calls); the page's call history when absent. */
  interactions?: readonly InteractionRecord[] | null;
  /** May the user change contacts (the panel's edit buttons)? */
  canEdit?: boolean;
  /** Seams for tests of the sheet opened from here. */
  sheetApi?: SheetApi;
}

export function ContactsView({ ctx, store = contactsStore, interactions, canEdit = true, sheetApi }: ContactsViewProps) {
  const { contacts, loading } = useStore(store);
  const history = useStore(historyStore).records;
  const calls = interactions === undefined ? history : interactions;
  const [text, setText] = useState('');
  const [limit, setLimit] = useState(PAGE_ROWS);
  const [open, setOpen] = useState<ContactEntry | null>(null);
  const [sheet, setSheet] = useState<{ id: number; key: number } | null>(null);

  const filter = useMemo(() => createNarrowingFilter(), []);
  const groups = useMemo(() => groupContacts(filter(contacts, text)), [filter, contacts, text]);
  const { rows, shown, total } = useMemo(() => listRows(groups, limit), [groups, limit]);

  // The search keys are made in small steps after the list is shown, not on the first keystroke.
  useEffect(() => {
    let next = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const step = () => {
      next = prepareSearch(contacts, next, SEARCH_PREP_STEP);
      if (next < contacts.length) timer = setTimeout(step, 0);
    };
    timer = setTimeout(step, 0);
    return () => clearTimeout(timer);
  }, [contacts]);

  const more = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    const el = more.current;
    if (!el || typeof IntersectionObserver === 'undefined') return;
    const io = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) setLimit((l) => l + PAGE_ROWS);
    });
    io.observe(el);
    return () => io.disconnect();
  }, [rows]);

  const onSearch = (value: string) => {
    setText(value);
    setLimit(PAGE_ROWS);
  };
  const dial = ctx.dial;
  const openExternal = (url: string) => void ctx.bridge.openExternal(url);
  // The panel shows the entry as the list now holds it (a reload may have changed it).
  const current = open ? (contacts.find((c) => c.id === open.id) ?? open) : null;

  return (
    <div class="contacts-view">
      {current ? (
        <ContactDetailPanel
          contact={current}
          dial={dial}
          onBack={() => setOpen(null)}
          onEdit={
            canEdit
              ? (id) => {
                  setOpen(null);
                  setSheet({ id, key: Date.now() });
                }
              : undefined
          }
          interactions={calls}
          openExternal={openExternal}
        />
      ) : (
        <>
          <h1>{T.title}</h1>
          <input
            type="search"
            class="contacts-search"
            placeholder={T.search}
            aria-label={T.search}
            value={text}
            onInput={(e) => onSearch(e.currentTarget.value)}
          />
          {contacts.length === 0 ? (
            <p class="contacts-empty">{loading ? T.loading : `${T.empty} (${config.links.contactImport})`}</p>
          ) : total === 0 ? (
            <p class="contacts-empty">{T.noHits}</p>
          ) : (
            <ul class="contacts-list" aria-label={T.title}>
              {rows.map((r) =>
                r.kind === 'letter' ? (
                  <li key={`l:${r.letter}`} class="contacts-letter" aria-hidden="true">
                    {r.letter}
                  </li>
                ) : (
                  <ContactRow key={r.entry.id} entry={r.entry} onOpen={setOpen} onCall={(c) => dial(contactDialTarget(c))} />
                ),
              )}
            </ul>
          )}
          {shown < total ? (
            <button type="button" ref={more} class="contacts-more" onClick={() => setLimit((l) => l + PAGE_ROWS)}>
              {T.more(total - shown)}
            </button>
          ) : null}
        </>
      )}
      {sheet ? (
        <ContactSheet key={sheet.key} id={sheet.id} edit dial={dial} onClose={() => setSheet(null)} openExternal={openExternal} api={sheetApi} />
      ) : null}
    </div>
  );
}

function ContactRow({ entry: c, onOpen, onCall }: { entry: ContactEntry; onOpen(c: ContactEntry): void; onCall(c: ContactEntry): void }) {
  const sub = [c.company, c.role].filter(Boolean).join(' · ');
  return (
    <li class="contacts-row" onClick={() => onOpen(c)}>
      <Avatar name={c.name} initials={c.initials} bg={c.bg} photo={c.photo} size={36} />
      {/* The row reacts to a click anywhere; the button is its way in from the keyboard. */}
      <button
        type="button"
        class="contacts-row-text"
        onClick={(e) => {
          e.stopPropagation();
          onOpen(c);
        }}
      >
        <span class="contacts-row-name">{c.name}</span>
        {sub ? <span class="contacts-row-sub">{sub}</span> : null}
      </button>
      <button
        type="button"
        disabled={c.tel.length === 0}
        onClick={(e) => {
          e.stopPropagation();
          onCall(c);
        }}
      >
        {T.call}
      </button>
    </li>
  );
}
