// What the top bar and the banner say about the engine.
import type { SipStatus } from './registration-engine';

export type SipMark = 'ok' | 'wait' | 'down' | 'off';

export interface SipIndicator {
  mark: SipMark;
  tooltip: string;
}

export function sipIndicator(s: { status: SipStatus | ''; registered: boolean }): SipIndicator {
  const mark: SipMark = s.registered ? 'ok' : s.status === 'connecting' ? 'wait' : s.status === 'error' ? 'down' : 'off';
  const tooltip = s.registered ? 'SIP verbunden' : `SIP: ${s.status || 'getrennt'}`;
  return { mark, tooltip };
}

/** The banner text, or null while registered. */
export function sipBanner(s: { status: SipStatus; error: string | null }): string | null {
  if (s.status === 'registered') return null;
  return s.error ? `SIP: ${s.status} — ${s.error}` : `SIP: ${s.status}`;
}
