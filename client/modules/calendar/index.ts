// What other parts of the client may use of this module, and its descriptor:
// "Kalender" is offered until the service says the company lacks the module
// (403 on today's events); the view hosts the service's calendar widget.
import type { ModuleDescriptor } from '../../core/frame/module-descriptor';
import { calendarApi } from './api';
import { createCalendarAvailability } from './availability';
import { NAV_LABEL } from './texts';

export { calendarApi } from './api';
export type * from './api';
export type { CalendarAvailability } from './availability';

/** Takes an event into the own calendar (chat's event files, meetings). */
export const createCalendarEvent = calendarApi.createCalendarEvent;

export const loadCalendarView = () => import('./CalendarView').then((m) => m.CalendarView);

export const calendarModule: ModuleDescriptor = {
  name: 'calendar',
  availability: 'until-refused',
  nav: [{ id: 'cal', label: NAV_LABEL, places: { rail: 3, tabs: 3, mobile: 4 } }],
  view: loadCalendarView,
  start() {
    // Through the table, so that a test's spy on calendarApi reaches it.
    const availability = createCalendarAvailability({ calendarEvents: (from, to) => calendarApi.calendarEvents(from, to) });
    const stop = availability.start();
    return { available: availability.available, stop };
  },
};
