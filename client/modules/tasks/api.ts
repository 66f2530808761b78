// The task lists: one's own, shared ones and colleagues'.
import { apiRequest, jsonBody, query, seg } from '../../core/api';
import type { Roster } from '../calendar';

export interface TaskRecord {
  list: string;
  uid: string;
  title?: string;
  notes?: string | null;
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
  notes?: string | null;
  due?: string | null;
  allDay?: boolean;
  participants?: string[];
}

const taskPath = (list: string, uid: string) => `/api/tasks/${seg(list)}/${seg(uid)}`;

export const tasksApi = {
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
