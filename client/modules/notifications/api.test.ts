import { describe } from 'vitest';
import { requestTable } from '../../core/api/testing/request-table';
import { notificationsApi } from './api';

describe('requests', () => {
  requestTable([
    ['notificationsRead sends ids as strings', () => notificationsApi.notificationsRead([1, '2']), 'POST', '/api/my/notifications/read', { ids: ['1', '2'] }],
    ['notifyDeviceSet', () => notificationsApi.notifyDeviceSet(3, ['chat']), 'POST', '/api/my/notify-devices', { id: '3', off: ['chat'] }],
  ]);
});
