import { describe } from 'vitest';
import { requestTable } from '../../core/api/testing/request-table';
import { tasksApi } from './api';

describe('requests', () => {
  requestTable([
    ['tasks: open by default, list when chosen', () => tasksApi.tasks('team list'), 'GET', '/api/tasks?filter=open&list=team%20list'],
    ['tasks without list', () => tasksApi.tasks(null, 'done'), 'GET', '/api/tasks?filter=done'],
    ['taskComplete encodes list and uid', () => tasksApi.taskComplete('privat', 'uid/1@x'), 'POST', '/api/tasks/privat/uid%2F1%40x/complete', {}],
    ['taskDelete', () => tasksApi.taskDelete('privat', 'u1'), 'DELETE', '/api/tasks/privat/u1'],
  ]);
});
