// The calendar widget the service delivers as /api/calendar/orvocal.js: it
// defines the page global OrvoCal, whose mount(element, options) shows the
// own calendar (with the contacts' birthdays when asked) or a colleague's by
// address, reading and writing through the service's calendar requests with
// the page's cookie. Built on FullCalendar 6 with its German locale.
import { Calendar, type EventClickArg, type EventInput, type EventSourceFuncArg } from '@fullcalendar/core';
import deLocale from '@fullcalendar/core/locales/de';
import dayGridPlugin from '@fullcalendar/daygrid';
import interactionPlugin, { type EventResizeDoneArg } from '@fullcalendar/interaction';
import listPlugin from '@fullcalendar/list';
import timeGridPlugin from '@fullcalendar/timegrid';
import type { DateSelectArg, EventDropArg } from '@fullcalendar/core';
import { addDays, eventsUrl, eventUrl, formBody, formDates, seriesBody, toEntries, when, type EntryForm, type MountOptions } from './contract.ts';
import { openDialog, type OpenDialog } from './dialog.ts';
import { injectStyles } from './styles.ts';
import { TEXTS as T } from './texts.ts';

export interface OrvoCalHandle {
  destroy(): void;
}

const HOUR_MS = 60 * 60 * 1000;

/** Requests of one mounted widget: the page's credentials, JSON both ways, the service's error text. */
function requester(o: MountOptions, signal: AbortSignal) {
  return async (url: string, method = 'GET', body?: unknown): Promise<unknown> => {
    const init: RequestInit = { credentials: 'include', ...o.fetchOpts, method, signal };
    if (body !== undefined) {
      init.headers = { ...(o.fetchOpts?.headers as Record<string, string> | undefined), 'Content-Type': 'application/json' };
      init.body = JSON.stringify(body);
    }
    const res = await fetch(url, init);
    const text = await res.text();
    let parsed: unknown = {};
    try {
      parsed = text === '' ? {} : (JSON.parse(text) as unknown);
    } catch {
      parsed = undefined;
    }
    if (!res.ok) {
      const e = (parsed as { error?: unknown } | undefined)?.error;
      throw new Error(typeof e === 'string' && e !== '' ? e : T.failed(res.status));
    }
    return parsed;
  };
}

const message = (e: unknown) => (e instanceof Error && e.message ? e.message : String(e));

function mount(element: HTMLElement, options: MountOptions = {}): OrvoCalHandle {
  if (!(element instanceof HTMLElement)) throw new TypeError('OrvoCal.mount: element fehlt');
  injectStyles();
  const o: MountOptions = { apiBase: options.apiBase ?? '', fetchOpts: options.fetchOpts ?? { credentials: 'include' }, email: options.email || undefined, birthdays: options.birthdays === true };
  const aborter = new AbortController();
  const request = requester(o, aborter.signal);
  let destroyed = false;
  let dialog: OpenDialog | null = null;

  const root = document.createElement('div');
  root.className = 'orvocal';
  const notice = document.createElement('p');
  notice.className = 'orvocal__notice';
  notice.setAttribute('role', 'alert');
  notice.hidden = true;
  const host = document.createElement('div');
  host.className = 'orvocal__cal';
  root.append(notice, host);
  element.append(root);

  const tell = (text: string | null) => {
    notice.hidden = text === null;
    notice.textContent = text ?? '';
  };

  const show = (dialogOptions: Omit<Parameters<typeof openDialog>[0], 'onClosed'>) => {
    dialog?.close();
    dialog = openDialog({ ...dialogOptions, onClosed: () => (dialog = null) });
  };

  const loadEntries = (info: EventSourceFuncArg, ok: (entries: EventInput[]) => void, failed: (e: Error) => void) => {
    request(eventsUrl(o, info.start.toISOString(), info.end.toISOString())).then(
      (body) => {
        if (destroyed) return;
        tell(null);
        ok(toEntries(body));
      },
      (e: unknown) => {
        if (destroyed) return;
        tell(T.loadFailed + message(e));
        failed(e instanceof Error ? e : new Error(message(e)));
      },
    );
  };

  const afterChange = () => {
    if (!destroyed) calendar.refetchEvents();
  };

  const create = (sel: Pick<DateSelectArg, 'start' | 'end' | 'allDay'>) => {
    calendar.unselect();
    const form: EntryForm = { title: '', allDay: sel.allDay, ...formDates(sel.start, sel.end, sel.allDay), location: '', description: '' };
    show({
      heading: T.newEntry,
      form,
      onSave: async (f) => {
        await request(`${o.apiBase}/api/calendar/events`, 'POST', formBody(f, o.email));
        afterChange();
      },
    });
  };

  const open = ({ event }: EventClickArg) => {
    const p = event.extendedProps as { kind?: string; readOnly?: boolean; series?: boolean; location?: string; description?: string; url?: string };
    const readOnly = p.readOnly === true;
    const series = p.series === true;
    const start = event.start ?? new Date();
    show({
      heading: p.kind === 'birthday' ? T.birthday : T.editEntry,
      readOnly,
      series,
      url: p.url,
      form: { title: event.title, allDay: event.allDay, ...formDates(start, event.end, event.allDay), location: p.location ?? '', description: p.description ?? '' },
      onSave: async (f) => {
        await request(eventUrl(o, event.id), 'PATCH', series ? seriesBody(f, o.email) : formBody(f, o.email));
        afterChange();
      },
      onDelete: async () => {
        await request(eventUrl(o, event.id, true), 'DELETE');
        afterChange();
      },
    });
  };

  // Moving or stretching an entry is saved at once; a refusal puts it back and says why.
  const moved = (info: EventDropArg | EventResizeDoneArg) => {
    const e = info.event;
    const start = e.start;
    if (!start) return info.revert();
    const end = e.end ?? (e.allDay ? addDays(start, 1) : new Date(start.getTime() + HOUR_MS));
    request(eventUrl(o, e.id), 'PATCH', { ...when(start, end, e.allDay), ...(o.email ? { email: o.email } : {}) }).then(
      () => tell(null),
      (err: unknown) => {
        if (destroyed) return;
        info.revert();
        tell(T.changeFailed + message(err));
      },
    );
  };

  // Selecting a time span needs a pointer: the button is the keyboard's way to a new entry (the next full hour, one hour long).
  const createNow = () => {
    const start = new Date();
    start.setHours(start.getHours() + 1, 0, 0, 0);
    create({ start, end: new Date(start.getTime() + HOUR_MS), allDay: false });
  };

  const narrow = element.clientWidth > 0 && element.clientWidth < 480;
  const calendar = new Calendar(host, {
    plugins: [dayGridPlugin, timeGridPlugin, listPlugin, interactionPlugin],
    locale: deLocale,
    initialView: narrow ? 'listWeek' : 'timeGridWeek',
    headerToolbar: narrow
      ? { left: 'prev,next today', center: 'title', right: 'orvocalNew listWeek,dayGridMonth' }
      : { left: 'prev,next today orvocalNew', center: 'title', right: 'dayGridMonth,timeGridWeek,timeGridDay,listWeek' },
    customButtons: { orvocalNew: { text: T.newEntry, click: createNow } },
    // Entries take the focus and open with Enter like buttons.
    eventInteractive: true,
    height: '100%',
    // Worded buttons ("Zurück", "Vor"): the icon font's glyphs carry no text for screen readers.
    buttonIcons: false,
    nowIndicator: true,
    dayMaxEvents: true,
    scrollTime: '07:00:00',
    selectable: true,
    selectMirror: true,
    editable: true,
    events: loadEntries,
    select: create,
    eventClick: open,
    eventDrop: moved,
    eventResize: moved,
  });
  calendar.render();

  return {
    destroy() {
      if (destroyed) return;
      destroyed = true;
      aborter.abort();
      dialog?.close();
      calendar.destroy();
      root.remove();
    },
  };
}

declare global {
  interface Window {
    OrvoCal?: { mount: typeof mount };
  }
}

window.OrvoCal = { mount };
