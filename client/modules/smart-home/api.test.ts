import { describe } from 'vitest';
import { requestTable } from '../../core/api/testing/request-table';
import { smartDevicesApi } from './api';

describe('requests', () => {
  requestTable([
    ['smartAction without command', () => smartDevicesApi.smartAction('lamp 1'), 'POST', '/api/smartdevices/lamp%201/action', {}],
  ]);
});
