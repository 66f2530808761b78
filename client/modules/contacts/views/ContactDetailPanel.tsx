// The compact view of one contact from the list: quick actions (call, mail,
// chat, edit), the numbers as call links, e-mail, note and the latest calls.
import { config } from '../../../core/config';
import { Avatar } from '../../../core/components/Avatar';
import type { DialRequest } from '../../../core/frame/module-descriptor';
import type { InteractionRecord } from '../../history';
import type { ContactEntry } from '../contact-entry';
import { CALL_KIND_TEXT, callDuration, callKind, callTime } from './contact-format';
import { chatAddress, chatNumber } from './contact-list';
import { PANEL_TEXTS as T } from './texts';
import './contacts.css';

export interface ContactDetailPanelProps {
  contact: ContactEntry;
  dial(target: DialRequest): void;
  onBack(): void;
  /** Opens the data sheet of the contact in edit mode; without it the panel offers no editing. */
  onEdit?(id: number): void;
  /** The page's loaded call list, when there is one; this contact's rows are its latest calls. */
  interactions?: readonly InteractionRecord[] | null;
  /** Opens an outside address (the host's shell, else a new window). */
  openExternal(url: string): void;
}

/** Whom the panel dials: the contact with all its numbers, so that the phone asks which one. */
export function contactDialTarget(c: ContactEntry, number?: string): DialRequest {
  return {
    ...(number ? { number } : { phones: c.tel.map((t) => ({ number: t.number, e164: t.e164 })) }),
    name: c.name,
    company: c.company,
    initials: c.initials,
    bg: c.bg,
  };
}

export function ContactDetailPanel({ contact: c, dial, onBack, onEdit, interactions, openExternal }: ContactDetailPanelProps) {
  const chat = chatNumber(c);
  const recent = (interactions ?? []).filter((i) => i.contact_id === c.id).slice(0, 5);
  return (
    <section class="contact-panel" aria-label={c.name}>
      <header class="contact-panel-head">
        <button type="button" onClick={onBack}>
          {T.back}
        </button>
        {onEdit ? (
          <button type="button" onClick={() => onEdit(c.id)}>
            {T.editTitle}
          </button>
        ) : null}
      </header>
      <div class="contact-panel-who">
        <Avatar name={c.name} initials={c.initials} bg={c.bg} photo={c.photo} size={56} />
        <div>
          <h2>{c.name}</h2>
          {c.role || c.company ? <p class="sheet-sub">{[c.role, c.company].filter(Boolean).join(' · ')}</p> : null}
        </div>
      </div>
      <div class="contact-panel-actions">
        <button type="button" onClick={() => dial(contactDialTarget(c))}>
          {T.call}
        </button>
        {c.email ? (
          <button type="button" onClick={() => openExternal(`mailto:${c.email}`)}>
            {T.mail}
          </button>
        ) : null}
        {chat ? (
          <button type="button" onClick={() => openExternal(chatAddress(config.links.clickToChat, chat))}>
            {T.chat}
          </button>
        ) : null}
        {onEdit ? (
          <button type="button" onClick={() => onEdit(c.id)}>
            {T.edit}
          </button>
        ) : null}
      </div>
      <ul class="contact-panel-list">
        {c.tel.map((t, i) => (
          <li key={i}>
            <span class="contact-panel-label">{t.label}</span>
            <a
              href={`tel:${t.e164 || t.number}`}
              onClick={(e) => {
                e.preventDefault();
                dial(contactDialTarget(c, t.e164 || t.number));
              }}
            >
              {t.number}
            </a>
          </li>
        ))}
        {c.email ? (
          <li>
            <a
              href={`mailto:${c.email}`}
              onClick={(e) => {
                e.preventDefault();
                openExternal(`mailto:${c.email}`);
              }}
            >
              {c.email}
            </a>
          </li>
        ) : null}
      </ul>
      {c.note.trim() ? <p class="contact-panel-note">{c.note}</p> : null}
      {interactions ? (
        <>
          <h3>{T.recentCalls}</h3>
          <ul class="contact-panel-list">
            {recent.map((i) => (
              <li key={i.id}>
                <span class="contact-panel-label">{CALL_KIND_TEXT[callKind(i)]}</span>
                {callDuration(i)} · {callTime(i.started_at)}
              </li>
            ))}
          </ul>
        </>
      ) : null}
    </section>
  );
}
