// Calendar events and the colleagues whose calendars one may open.
import { apiRequest, jsonBody, query } from '../../core/api';

export interface Roster {
  me?: string;
  colleagues?: { email: string; name?: string }[];
}

export interface NewCalendarEvent {
  title: string;
  start: string;
  end?: string;
  description?: string;
  location?: string;
  url?: string;
}

/** Optional fields that are empty are left out. */
function eventBody(e: NewCalendarEvent): Record<string, string> {
  const out: Record<string, string> = { title: e.title, start: e.start };
  for (const key of ['description', 'location', 'url', 'end'] as const) {
    const v = e[key];
    if (typeof v === 'string' && v.trim() !== '') out[key] = v;
  }
  return out;
}

export const calendarApi = {
  calendarEvents: (from: string, to: string) => apiRequest<{ events?: unknown[] }>(`/api/calendar/events${query({ from, to })}`),
  calendarColleagues: () => apiRequest<Roster>('/api/calendar/colleagues'),
  createCalendarEvent: (event: NewCalendarEvent) => apiRequest('/api/calendar/events', jsonBody('POST', eventBody(event))),
};
