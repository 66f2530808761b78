// "Neuer Chat": pick a colleague or customer for a direct chat, or, when the
// company has linked WhatsApp accounts, a number to write to on WhatsApp.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useStore } from '../../core/store';
import { contactsApi } from '../contacts';
import type { ChatRpcAnswer } from './api';
import { errorText } from './chat-errors';
import { isOnline } from './conversations';
import { NEW_CHAT_TEXTS as N } from './view-texts';
import { accountLabel, createWhatsAppTab, manualNumber, type WhatsAppTab, type WhatsAppTabDeps } from './whatsapp-tab';

export interface ChatContact {
  id: number;
  user_typ: string;
  firstname?: string | null;
  lastname?: string | null;
  firma?: string | null;
  role?: string | null;
  last_seen?: string | null;
}

export interface NewChatPanelProps {
  chatRpc<T>(action: string, params?: Record<string, unknown>): Promise<ChatRpcAnswer<T>>;
  alert(text: string): void;
  /** The new or existing conversation to open. */
  onCreated(conversationId: number): void;
  onBack(): void;
  now: Date;
  /** The address-book search of the WhatsApp tab. */
  contactSearch?: WhatsAppTabDeps['contactSearch'];
}

export const SEARCH_DELAY_MS = 250;

export function NewChatPanel({ chatRpc, alert, onCreated, onBack, now, contactSearch = contactsApi.contactSearch }: NewChatPanelProps) {
  // The view hands in fresh callbacks on each render; the tab must keep its
  // state across those, so it reaches them through a reference.
  const props = useRef({ chatRpc, contactSearch, alert });
  props.current = { chatRpc, contactSearch, alert };
  const wa = useMemo(
    () =>
      createWhatsAppTab({
        chatRpc: (action, params) => props.current.chatRpc(action, params),
        contactSearch: (q, limit) => props.current.contactSearch(q, limit),
        alert: (text) => props.current.alert(text),
      }),
    [],
  );
  const { accounts } = useStore(wa.state);
  const [tab, setTab] = useState<'contacts' | 'whatsapp'>('contacts');
  useEffect(() => {
    void wa.loadAccounts();
    return () => wa.stop();
  }, [wa]);
  const tabs = accounts?.length ? (
    <div class="chat-pills" role="tablist">
      {(
        [
          ['contacts', N.contactsTab],
          ['whatsapp', N.whatsappTab],
        ] as const
      ).map(([id, label]) => (
        <button key={id} type="button" role="tab" aria-selected={tab === id} onClick={() => setTab(id)}>
          {label}
        </button>
      ))}
    </div>
  ) : null;

  return (
    <aside class="chat-list chat-new">
      <header class="chat-head">
        <button type="button" onClick={onBack}>
          {N.back}
        </button>
        <h2>{N.title}</h2>
      </header>
      {tabs}
      {tabs && tab === 'whatsapp' ? (
        <WhatsAppPane wa={wa} onCreated={onCreated} />
      ) : (
        <ContactsPane chatRpc={chatRpc} alert={alert} onCreated={onCreated} now={now} />
      )}
    </aside>
  );
}

function ContactsPane({ chatRpc, alert, onCreated, now }: Pick<NewChatPanelProps, 'chatRpc' | 'alert' | 'onCreated' | 'now'>) {
  const [search, setSearch] = useState('');
  const [contacts, setContacts] = useState<ChatContact[] | null>(null);

  useEffect(() => {
    let live = true;
    const run = () => {
      const q = search.trim();
      chatRpc<ChatContact[]>('get_contacts', q ? { search: q } : {}).then(
        (a) => live && setContacts(Array.isArray(a.data) ? a.data : []),
        () => live && setContacts([]),
      );
    };
    const timer = search.trim() ? setTimeout(run, SEARCH_DELAY_MS) : (run(), undefined);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [search, chatRpc]);

  const pick = async (c: ChatContact) => {
    try {
      const a = await chatRpc<{ conversation_id?: number }>('create_direct', { partner_id: c.id, partner_typ: c.user_typ });
      if (!a.data?.conversation_id) throw new Error(N.failed);
      onCreated(a.data.conversation_id);
    } catch (e) {
      alert(N.createFailed(errorText(e)));
    }
  };

  return (
    <>
      <input type="search" placeholder={N.searchName} aria-label={N.searchName} value={search} onInput={(e) => setSearch(e.currentTarget.value)} />
      {contacts === null ? <p class="chat-empty">{N.loading}</p> : !contacts.length ? <p class="chat-empty">{N.noContacts}</p> : null}
      <ul class="chat-rows" aria-label={N.contactsTab}>
        {(contacts ?? []).map((c) => {
          const name = [c.firstname, c.lastname].filter((s) => s?.trim()).join(' ');
          const staff = c.user_typ === 'user';
          return (
            <li key={`${c.user_typ}:${c.id}`}>
              <button type="button" class="chat-row" onClick={() => void pick(c)}>
                <span class="chat-row-main">
                  <span class="chat-row-top">
                    <span class="chat-row-title">{name || c.firma || N.customer}</span>
                    {staff && isOnline(c, now) ? <span class="chat-online" aria-label="online" /> : null}
                  </span>
                  <span class="chat-preview">{staff ? c.role || N.staff : c.firma || N.customer}</span>
                </span>
              </button>
            </li>
          );
        })}
      </ul>
    </>
  );
}

function WhatsAppPane({ wa, onCreated }: { wa: WhatsAppTab; onCreated(conversationId: number): void }) {
  const s = useStore(wa.state);
  const accounts = s.accounts ?? [];
  const open = async (to: string) => {
    const id = await wa.open(to);
    if (id !== null) onCreated(id);
  };
  const blocked = s.accountId === null || s.opening;
  return (
    <div class="chat-wa">
      {accounts.length > 1 ? (
        <fieldset class="chat-wa-accounts">
          <legend>{N.whatsappTab}</legend>
          {accounts.map((a) => (
            <label key={a.id}>
              <input type="radio" name="chat-wa-account" checked={s.accountId === a.id} onChange={() => wa.chooseAccount(a.id)} />
              {accountLabel(a)}
            </label>
          ))}
        </fieldset>
      ) : null}
      {s.manual ? (
        <form
          class="chat-wa-manual"
          onSubmit={(e) => {
            e.preventDefault();
            void open(s.number);
          }}
        >
          <input type="tel" placeholder={N.numberField} aria-label={N.numberField} value={s.number} onInput={(e) => wa.setNumber(e.currentTarget.value)} />
          <button type="submit" disabled={blocked || !manualNumber(s.number)}>
            {s.opening ? N.opening : N.openWhatsApp}
          </button>
          <button type="button" class="chat-link" onClick={() => wa.setManual(false)}>
            {N.backToSearch}
          </button>
        </form>
      ) : (
        <>
          <input
            type="search"
            placeholder={N.searchAddressBook}
            aria-label={N.searchAddressBook}
            value={s.search}
            onInput={(e) => wa.setSearch(e.currentTarget.value)}
          />
          <ul class="chat-rows" aria-label={N.whatsappTab}>
            {s.hits.map((h) => (
              <li key={h.id}>
                <button type="button" class="chat-row" disabled={blocked} onClick={() => void open(h.to)}>
                  <span class="chat-row-main">
                    <span class="chat-row-title">{h.name}</span>
                    <span class="chat-preview">{h.shown}</span>
                  </span>
                </button>
              </li>
            ))}
          </ul>
          <button type="button" class="chat-link" onClick={() => wa.setManual(true)}>
            {N.manualEntry}
          </button>
        </>
      )}
    </div>
  );
}
