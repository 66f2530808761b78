// How the chat reads a failed request: a 400 or 403 means the chat is not
// there for this company or account; everything else is a passing failure
// whose text comes from the service where it sent one.
import { ApiError } from '../../core/api';
import { CHAT_TEXTS as T } from './view-texts';

const bodyField = (e: unknown, field: string): string | undefined => {
  if (!(e instanceof ApiError) || !e.body || typeof e.body !== 'object') return undefined;
  const v = (e.body as Record<string, unknown>)[field];
  return typeof v === 'string' && v ? v : undefined;
};

/** The chat is switched off for this company or account. */
export const isRefusal = (e: unknown) => e instanceof ApiError && (e.status === 400 || e.status === 403);

/** Why the view is off, by the error's code. */
export const offReason = (e: unknown) => (bodyField(e, 'code') === 'module_not_enabled' ? T.offModule : T.offAccount);

/** The body's `message`, else the error's own. */
export const errorText = (e: unknown) => bodyField(e, 'message') ?? (e instanceof Error ? e.message : String(e));

/** What a failed calendar import says after "Kalender-Übernahme fehlgeschlagen: ". */
export function calendarErrorText(e: unknown): string {
  if (bodyField(e, 'error') === 'module_not_enabled' || bodyField(e, 'code') === 'module_not_enabled') return T.calendarNotEnabled;
  return bodyField(e, 'error') ?? errorText(e);
}
