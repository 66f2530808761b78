// Who takes part: suggestions from colleagues and contacts for the typed text,
// and the entry each choice sends to the service.
import type { ColleagueRecord } from '../../core/presence/api';
import type { ContactEntry } from '../contacts';
import type { MeetingParticipant } from './api';

export const MAX_SUGGESTIONS = 8;
export const MIN_QUERY = 2;

export interface Suggestion {
  kind: 'kollege' | 'kontakt';
  participant: MeetingParticipant;
}

const key = (name: string) => name.trim().toLowerCase();

/** Colleagues first, then contacts, whose name holds the text and who are not chosen yet. */
export function suggestions(text: string, colleagues: ColleagueRecord[], contacts: ContactEntry[], chosen: MeetingParticipant[]): Suggestion[] {
  const q = key(text);
  if (q.length < MIN_QUERY) return [];
  const taken = new Set(chosen.map((p) => key(p.name)));
  const out: Suggestion[] = [];
  const offer = (s: Suggestion) => {
    if (out.length >= MAX_SUGGESTIONS || taken.has(key(s.participant.name)) || !key(s.participant.name).includes(q)) return;
    taken.add(key(s.participant.name));
    out.push(s);
  };
  for (const c of colleagues) offer({ kind: 'kollege', participant: { name: c.name, quelle: 'kollege' } });
  for (const c of contacts) {
    const phone = c.tel.find((t) => t.e164)?.e164;
    offer({
      kind: 'kontakt',
      participant: { name: c.name, contact_id: c.id, quelle: 'kontakt', ...(c.email ? { email: c.email } : {}), ...(phone ? { phone_e164: phone } : {}) },
    });
  }
  return out;
}

/** Enter takes the first suggestion, else the typed name; null when there is nothing new to add. */
export function takeTyped(text: string, offered: Suggestion[], chosen: MeetingParticipant[]): MeetingParticipant | null {
  if (offered[0]) return offered[0].participant;
  const name = text.trim();
  if (!name || chosen.some((p) => key(p.name) === key(name))) return null;
  return { name };
}

/** A participant's consent, matched by name (trimmed, case-insensitive). */
export function consentOf<C extends { name: string }>(name: string, consents: C[] | undefined): C | undefined {
  return consents?.find((c) => key(c.name) === key(name));
}
