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
