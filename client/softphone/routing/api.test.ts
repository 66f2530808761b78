import { describe } from 'vitest';
import { requestTable } from '../../core/api/testing/request-table';
import { callRoutingApi } from './api';

describe('requests', () => {
  requestTable([
    ['fwdGet defaults to "always"', () => callRoutingApi.fwdGet(), 'GET', '/api/calls/forward?type=always'],
    ['fwdClear with a type', () => callRoutingApi.fwdClear('noanswer'), 'DELETE', '/api/calls/forward?type=noanswer'],
    ['fwdSet', () => callRoutingApi.fwdSet('0301234', 'busy'), 'POST', '/api/calls/forward', { target: '0301234', type: 'busy' }],
    ['bobSet on', () => callRoutingApi.bobSet(true), 'POST', '/api/calls/bob', { enabled: true }],
    ['bobSet off', () => callRoutingApi.bobSet(false), 'DELETE', '/api/calls/bob'],
    ['blocklistFor encodes the number', () => callRoutingApi.blocklistFor('+49 30 1234'), 'GET', '/api/calls/blocklist?number=%2B49%2030%201234'],
    ['blocklistAdd without label', () => callRoutingApi.blocklistAdd('+4930'), 'POST', '/api/calls/blocklist', { number: '+4930' }],
  ]);
});
