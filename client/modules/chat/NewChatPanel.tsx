// "Neuer Chat": pick a colleague or customer for a direct chat. (The
// WhatsApp tab for linked WhatsApp accounts comes with its own step.)
import { useEffect, useState } from 'preact/hooks';
import type { ChatRpcAnswer } from './api';
import { errorText } from './chat-errors';
import { isOnline } from './conversations';
import { NEW_CHAT_TEXTS as N } from './view-texts';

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
}

export const SEARCH_DELAY_MS = 250;

export function NewChatPanel({ chatRpc, alert, onCreated, onBack, now }: NewChatPanelProps) {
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
    <aside class="chat-list chat-new">
      <header class="chat-head">
        <button type="button" onClick={onBack}>
          {N.back}
        </button>
        <h2>{N.title}</h2>
      </header>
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
    </aside>
  );
}
