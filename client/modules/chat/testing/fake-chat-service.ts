// An in-memory chat service for the chat's view models and views: it answers
// the remote-procedure actions the client uses from a few conversations and
// their messages, records every call, and can be told to fail an action.
import { ApiError } from '../../../core/api';
import type { ChatMessageRecord, ChatRpcAnswer, ConversationRecord } from '../api';

export interface FakeChatCall {
  action: string;
  params: Record<string, unknown>;
}

export class FakeChatService {
  readonly calls: FakeChatCall[] = [];
  me = 7;
  conversations: ConversationRecord[] = [];
  messages = new Map<number, ChatMessageRecord[]>();
  drafts = new Map<number, string>();
  /** Messages the next poll of a conversation hands out, whether shown already or not. */
  pollAnswers = new Map<number, ChatMessageRecord[]>();
  unreadCounts: Record<string, number> = {};
  /** Fixed answers for the actions the fake does not model (WhatsApp polls, events, contact cards). */
  answers: Record<string, unknown> = {};
  private failures = new Map<string, unknown>();
  private nextId = 1000;

  /** The next calls of `action` fail with `error` (until `succeed`). */
  fail(action: string, error: unknown = new ApiError('Service Unavailable', 503, { message: 'Dienst gestört' })) {
    this.failures.set(action, error);
  }

  succeed(action: string) {
    this.failures.delete(action);
  }

  callsOf(action: string) {
    return this.calls.filter((c) => c.action === action).map((c) => c.params);
  }

  addConversation(c: Partial<ConversationRecord> & { id: number }, messages: ChatMessageRecord[] = []) {
    this.conversations.push({ typ: 'direkt', ...c });
    this.messages.set(c.id, messages);
  }

  readonly chatRpc = async <T>(action: string, params: Record<string, unknown> = {}): Promise<ChatRpcAnswer<T>> => {
    this.calls.push({ action, params });
    await Promise.resolve();
    const failure = this.failures.get(action);
    if (failure) throw failure;
    return { data: this.answer(action, params) as T };
  };

  private answer(action: string, p: Record<string, unknown>): unknown {
    const cid = Number(p['conversation_id']);
    const list = () => this.messages.get(cid) ?? [];
    switch (action) {
      case 'whoami':
        return { identity_id: this.me };
      case 'get_unread_total':
        return { total: this.conversations.reduce((n, c) => n + (c.unread_count ?? 0), 0) };
      case 'load_conversations':
        return this.conversations.map((c) => ({ ...c, draft: this.drafts.get(c.id) ?? c.draft ?? null }));
      case 'load_messages': {
        const before = Number(p['before_id']) || Infinity;
        const older = list().filter((m) => m.id < before);
        return { messages: older.slice(-50), members: [{ id: 1 }, { id: 2 }], draft: this.drafts.get(cid) ?? '' };
      }
      case 'poll': {
        const given = this.pollAnswers.get(cid);
        const after = Number(p['last_message_id']) || 0;
        return { new_messages: given ?? list().filter((m) => m.id > after), unread_counts: this.unreadCounts };
      }
      case 'draft_save':
        this.drafts.set(cid, String(p['inhalt'] ?? ''));
        return null;
      case 'send': {
        const m: ChatMessageRecord = {
          id: this.nextId++,
          typ: 'text',
          inhalt: String(p['inhalt']),
          sender_id: this.me,
          sender_typ: 'user',
          reply_to_id: (p['reply_to_id'] as number | undefined) ?? null,
          gesendet_am: '2026-12-17 12:00:00',
        };
        this.messages.set(cid, [...list(), m]);
        return null;
      }
      case 'upload_complete': {
        const m: ChatMessageRecord = {
          id: this.nextId++,
          typ: String(p['datei_mime']).startsWith('image/') ? 'bild' : 'datei',
          sender_id: this.me,
          sender_typ: 'user',
          datei_path: String(p['datei_path']),
          datei_name: String(p['datei_name']),
          datei_mime: String(p['datei_mime']),
          datei_size: Number(p['datei_size']),
          gesendet_am: '2026-12-17 12:00:00',
        };
        this.messages.set(cid, [...list(), m]);
        return null;
      }
      case 'react': {
        for (const msgs of this.messages.values()) {
          const m = msgs.find((x) => x.id === p['message_id']);
          if (m) m.reactions = [...(m.reactions ?? []), { emoji: String(p['emoji']), cnt: 1 }];
        }
        return null;
      }
      case 'delete_message': {
        for (const msgs of this.messages.values()) {
          const m = msgs.find((x) => x.id === p['message_id']);
          if (m) m.geloescht_am = '2026-12-17 12:00:00';
        }
        return null;
      }
      default:
        return this.answers[action] ?? null;
    }
  }
}

/** `n` text messages from colleague 8, ids `first`…, one a minute. */
export function textMessages(n: number, first = 1): ChatMessageRecord[] {
  return Array.from({ length: n }, (_, i) => ({
    id: first + i,
    typ: 'text',
    inhalt: `Nachricht ${first + i}`,
    sender_id: 8,
    sender_typ: 'user',
    gesendet_am: `2026-12-17 10:${String(i % 60).padStart(2, '0')}:00`,
  }));
}
