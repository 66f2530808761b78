// Calendar events and the task lists.
import { apiRequest, jsonBody, query, seg } from './request';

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

export interface TaskRecord {
  list: string;
  uid: string;
  title?: string;
  notes?: string;
  done?: boolean;
  dueMs?: number | null;
  allDay?: boolean;
  rrule?: string | null;
  shared_with?: string[];
  sourceUrl?: string | null;
  source?: string | null;
}

export interface TaskListRecord {
  slug: string;
  name?: string;
  color?: string;
  open?: number;
  shared_with?: string[] | null;
}

export interface NewTask {
  title: string;
  due?: string;
  allDay?: boolean;
  /** The assignee, when not for oneself. */
  email?: string;
  participants?: string[];
  list?: string;
}

export interface TaskChanges {
  title?: string;
  notes?: string;
  due?: string | null;
  allDay?: boolean;
  participants?: string[];
}

const taskPath = (list: string, uid: string) => `/api/tasks/${seg(list)}/${seg(uid)}`;

/** Optional fields that are empty are left out. */
function eventBody(e: NewCalendarEvent): Record<string, string> {
  const out: Record<string, string> = { title: e.title, start: e.start };
  for (const key of ['description', 'location', 'url', 'end'] as const) {
    const v = e[key];
    if (typeof v === 'string' && v.trim() !== '') out[key] = v;
  }
  return out;
}

export const calendarTasksApi = {
  calendarEvents: (from: string, to: string) => apiRequest<{ events?: unknown[] }>(`/api/calendar/events${query({ from, to })}`),
  calendarColleagues: () => apiRequest<Roster>('/api/calendar/colleagues'),
  createCalendarEvent: (event: NewCalendarEvent) => apiRequest('/api/calendar/events', jsonBody('POST', eventBody(event))),
  tasksLists: () => apiRequest<{ lists?: TaskListRecord[] }>('/api/tasks/lists'),
  tasksColleagues: () => apiRequest<Roster>('/api/tasks/colleagues'),
  tasks: (list?: string | null, filter: 'open' | 'done' = 'open') =>
    apiRequest<{ tasks?: TaskRecord[] }>(`/api/tasks${query({ filter, list })}`),
  taskCreate: (body: NewTask) => apiRequest('/api/tasks', jsonBody('POST', body)),
  taskPatch: (list: string, uid: string, fields: TaskChanges) => apiRequest(taskPath(list, uid), jsonBody('PATCH', fields)),
  taskComplete: (list: string, uid: string) => apiRequest(`${taskPath(list, uid)}/complete`, jsonBody('POST', {})),
  taskReopen: (list: string, uid: string) => apiRequest(`${taskPath(list, uid)}/reopen`, jsonBody('POST', {})),
  taskDelete: (list: string, uid: string) => apiRequest(taskPath(list, uid), { method: 'DELETE' }),
};
