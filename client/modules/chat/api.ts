// The company chat: one remote-procedure endpoint, uploads and files.
import { apiRequest, formBody, jsonBody, query } from '../../core/api';

export interface ChatRpcAnswer<T = unknown> {
  data?: T;
}

export interface ChatUploadAnswer {
  success?: boolean;
  message?: string;
  datei_path?: string;
  datei_name?: string;
  datei_mime?: string;
  datei_size?: number;
}

export const chatApi = {
  chatRpc: <T = unknown>(action: string, params: Record<string, unknown> = {}) =>
    apiRequest<ChatRpcAnswer<T>>('/api/chat/rpc', jsonBody('POST', { action, params })),
  chatUpload: (file: File | Blob, conversationId: number | string) =>
    apiRequest<ChatUploadAnswer>(
      '/api/chat/upload',
      formBody('POST', {
        conversation_id: String(conversationId),
        datei: { blob: file, name: (file instanceof File && file.name) || 'datei' },
      }),
    ),
  chatFileUrl: (path: string) => `/api/chat/file${query({ path })}`,
};

export type ConversationKind = 'direkt' | 'gruppe' | 'broadcast';

export interface ChatPartner {
  firstname?: string | null;
  lastname?: string | null;
  firma?: string | null;
  /** "user" is staff, "enduser" a customer. */
  user_typ?: string | null;
  last_seen?: string | null;
}

export interface ConversationRecord {
  id: number;
  typ: ConversationKind | string;
  name?: string | null;
  icon_emoji?: string | null;
  partner?: ChatPartner | null;
  letzte_nachricht?: string | null;
  letzte_msg_typ?: string | null;
  letzte_nachricht_am?: string | null;
  unread_count?: number | null;
  stumm_bis?: string | null;
  draft?: string | null;
  meine_rolle?: string | null;
  /** Set for a conversation mirrored from a linked WhatsApp account. */
  context?: { wa_web_account_id?: number | string | null } | null;
}

export interface ChatReaction {
  emoji: string;
  cnt: number;
}

export interface ChatMessageRecord {
  id: number;
  typ: 'text' | 'bild' | 'audio' | 'datei' | 'system' | string;
  inhalt?: string | null;
  sender_id?: number | string | null;
  sender_typ?: string | null;
  sender_firstname?: string | null;
  sender_lastname?: string | null;
  gesendet_am?: string | null;
  geloescht_am?: string | null;
  reply_to_id?: number | null;
  reply_inhalt?: string | null;
  reply_firstname?: string | null;
  reply_lastname?: string | null;
  datei_path?: string | null;
  datei_name?: string | null;
  datei_mime?: string | null;
  datei_size?: number | null;
  read_status?: string | null;
  reactions?: ChatReaction[] | null;
}
