import { describe } from 'vitest';
import { requestTable } from '../../core/api/testing/request-table';
import { calendarApi } from './api';

describe('requests', () => {
  requestTable([
    ['createCalendarEvent leaves out empty fields', () => calendarApi.createCalendarEvent({ title: 'T', start: 's', end: 'e', location: '', url: ' ' }), 'POST',
      '/api/calendar/events', { title: 'T', start: 's', end: 'e' }],
    ['calendarEvents', () => calendarApi.calendarEvents('2026-01-01T00:00:00.000Z', '2026-02-01T00:00:00.000Z'), 'GET',
      '/api/calendar/events?from=2026-01-01T00%3A00%3A00.000Z&to=2026-02-01T00%3A00%3A00.000Z'],
  ]);
});
