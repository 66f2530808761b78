// What a message's attachment can be taken over into: the address book (a
// contact card) and the own calendar (an event file), and the WhatsApp poll
// and event a message carries. Each failure of an import is told by alert.
import type { ChatRpcAnswer } from './api';
import { calendarErrorText, errorText } from './chat-errors';
import type { ChatEventInfo, ChatPoll, VcardImportResult } from './messages';
import { CHAT_TEXTS as T } from './view-texts';

export interface ImportDeps {
  chatRpc<T>(action: string, params?: Record<string, unknown>): Promise<ChatRpcAnswer<T>>;
  createCalendarEvent(event: { title: string; start: string; end?: string; description?: string; location?: string; url?: string }): Promise<unknown>;
  alert(text: string): void;
}

const MEDIUM = new Intl.DateTimeFormat('de-DE', { dateStyle: 'medium', timeStyle: 'short' });

/** The results for the "Kontakte übernommen" dialog, or null after a failure (already told). */
export async function importVcard(deps: ImportDeps, messageId: number): Promise<VcardImportResult[] | null> {
  try {
    const answer = await deps.chatRpc<{ results?: VcardImportResult[] }>('wa_web_import_vcard', { message_id: messageId });
    return answer.data?.results ?? [];
  } catch (e) {
    deps.alert(T.importFailed(errorText(e)));
    return null;
  }
}

export async function loadEvent(deps: Pick<ImportDeps, 'chatRpc'>, messageId: number): Promise<ChatEventInfo | null> {
  return (await deps.chatRpc<ChatEventInfo | null>('wa_web_event', { message_id: messageId })).data ?? null;
}

export async function loadPoll(deps: Pick<ImportDeps, 'chatRpc'>, messageId: number): Promise<ChatPoll | null> {
  return (await deps.chatRpc<ChatPoll | null>('wa_web_poll', { message_id: messageId })).data ?? null;
}

/** Takes the message's event into the own calendar and says how it went. */
export async function importEvent(deps: ImportDeps, messageId: number): Promise<void> {
  try {
    const event = await loadEvent(deps, messageId);
    if (!event?.title || !event.start) throw new Error(T.nothingToImport);
    await deps.createCalendarEvent({
      title: event.title,
      start: event.start,
      end: event.end,
      description: event.description,
      location: event.location,
      url: event.url,
    });
    const start = new Date(event.start.replace(' ', 'T'));
    deps.alert(T.calendarImported(event.title, Number.isNaN(start.getTime()) ? event.start : MEDIUM.format(start)));
  } catch (e) {
    deps.alert(T.calendarFailed + calendarErrorText(e));
  }
}
