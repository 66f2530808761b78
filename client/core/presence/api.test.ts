import { describe } from 'vitest';
import { requestTable } from '../api/testing/request-table';
import { presenceApi } from './api';

describe('requests', () => {
  requestTable([
    ['setMyPresence', () => presenceApi.setMyPresence('away'), 'POST', '/api/me/presence', { state: 'away' }],
  ]);
});
