// The WhatsApp side of "Neuer Chat": which linked account writes, which
// number it writes to (picked from the address book or typed by hand), and
// opening that conversation. The service turns the number into its E.164
// form; the client sends the E.164 form it already has, else what is stored
// or typed.
import { createStore, type ReadableStore } from '../../core/store';
import type { ContactRecord } from '../contacts';
import type { ChatRpcAnswer } from './api';
import { errorText } from './chat-errors';
import { NEW_CHAT_TEXTS as N } from './view-texts';

export const WA_SEARCH_LIMIT = 20;
export const WA_SEARCH_DELAY_MS = 250;

export interface WaAccount {
  id: number;
  label: string;
  self_e164?: string | null;
}

/** An address-book contact as the tab offers it. */
export interface WaHit {
  id: number;
  name: string;
  /** What is sent to the service. */
  to: string;
  /** What the user sees. */
  shown: string;
}

export const accountLabel = (a: WaAccount) => (a.self_e164 ? `${a.label} (${a.self_e164})` : a.label);

const filled = (s: string | null | undefined) => (s?.trim() ? s.trim() : undefined);

/** The contact's primary number, else its first one; nothing when it has none. */
export function waHitOf(c: ContactRecord): WaHit | null {
  const phones = (c.phones ?? []).filter((p) => filled(p.number_e164) ?? filled(p.number_raw));
  const phone = phones.find((p) => p.is_primary) ?? phones[0];
  if (!phone) return null;
  const to = (filled(phone.number_e164) ?? filled(phone.number_raw))!;
  const name = filled(c.display_name) ?? ([c.first_name, c.last_name].map(filled).filter(Boolean).join(' ') || filled(c.organization_name) || to);
  return { id: c.id, name, to, shown: filled(phone.number_formatted) ?? filled(phone.number_raw) ?? to };
}

/** A typed number as it is sent; nothing when only blanks were typed. */
export const manualNumber = (text: string): string | null => filled(text) ?? null;

/** What a failed open tells the user. */
export const waOpenErrorText = (e: unknown) => (e instanceof Error && errorText(e)) || N.failed;

export interface WhatsAppTabState {
  /** The linked accounts; null until loaded. */
  accounts: WaAccount[] | null;
  accountId: number | null;
  search: string;
  hits: WaHit[];
  manual: boolean;
  number: string;
  opening: boolean;
}

export interface WhatsAppTabDeps {
  chatRpc<T>(action: string, params?: Record<string, unknown>): Promise<ChatRpcAnswer<T>>;
  contactSearch(q: string, limit?: number): Promise<{ contacts?: ContactRecord[] }>;
  alert(text: string): void;
}

export interface WhatsAppTab {
  readonly state: ReadableStore<WhatsAppTabState>;
  loadAccounts(): Promise<void>;
  chooseAccount(id: number): void;
  setSearch(text: string): void;
  setManual(on: boolean): void;
  setNumber(text: string): void;
  /** The opened conversation, or null when nothing was opened. */
  open(to: string): Promise<number | null>;
  stop(): void;
}

export function createWhatsAppTab(deps: WhatsAppTabDeps): WhatsAppTab {
  const state = createStore<WhatsAppTabState>({ accounts: null, accountId: null, search: '', hits: [], manual: false, number: '', opening: false });
  const patch = (p: Partial<WhatsAppTabState>) => state.update((s) => ({ ...s, ...p }));
  let timer: ReturnType<typeof setTimeout> | undefined;
  // Typing on while a search runs: only the newest search may fill the list.
  let latest = 0;
  let stopped = false;

  const search = async (q: string, ticket: number) => {
    let hits: WaHit[] = [];
    try {
      const answer = await deps.contactSearch(q, WA_SEARCH_LIMIT);
      hits = (answer.contacts ?? []).map(waHitOf).filter((h): h is WaHit => h !== null);
    } catch {
      // A failed search offers nothing; the number can still be typed.
    }
    if (ticket === latest && !stopped) patch({ hits });
  };

  return {
    state,
    async loadAccounts() {
      let accounts: WaAccount[] = [];
      try {
        const a = await deps.chatRpc<WaAccount[]>('wa_web_my_accounts');
        if (Array.isArray(a.data)) accounts = a.data;
      } catch {
        // Without accounts the panel simply has no WhatsApp tab.
      }
      if (stopped) return;
      patch({ accounts, accountId: accounts.length === 1 ? accounts[0]!.id : state.get().accountId });
    },
    chooseAccount(id) {
      patch({ accountId: id });
    },
    setSearch(text) {
      clearTimeout(timer);
      const ticket = ++latest;
      patch({ search: text });
      const q = text.trim();
      if (!q) {
        patch({ hits: [] });
        return;
      }
      timer = setTimeout(() => void search(q, ticket), WA_SEARCH_DELAY_MS);
    },
    setManual(on) {
      patch({ manual: on });
    },
    setNumber(text) {
      patch({ number: text });
    },
    async open(to) {
      const { accountId, opening } = state.get();
      const number = manualNumber(to);
      if (accountId === null || opening || !number) return null;
      patch({ opening: true });
      try {
        const a = await deps.chatRpc<{ conversation_id?: number }>('wa_web_open', { account_id: accountId, to: number });
        if (!a.data?.conversation_id) throw new Error(N.failed);
        return a.data.conversation_id;
      } catch (e) {
        deps.alert(waOpenErrorText(e));
        return null;
      } finally {
        patch({ opening: false });
      }
    },
    stop() {
      stopped = true;
      clearTimeout(timer);
    },
  };
}
