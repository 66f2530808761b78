import { describe } from 'vitest';
import { requestTable } from '../../core/api/testing/request-table';
import { contactsApi } from './api';

describe('requests', () => {
  requestTable([
    ['contactSearch default limit', () => contactsApi.contactSearch('a&b'), 'GET', '/api/contacts?q=a%26b&limit=8'],
    ['contactAkte flags', () => contactsApi.contactAkte(5, { refresh: true, mitWert: true }), 'GET', '/api/contacts/5/akte?refresh=1&mit_wert=1'],
    ['contactAkte without flags', () => contactsApi.contactAkte(5), 'GET', '/api/contacts/5/akte'],
    ['callContext default history', () => contactsApi.callContext('+4930'), 'GET', '/api/resolve/by-phone?phone=%2B4930&history_limit=10'],
    ['patchContact with a revision', () => contactsApi.patchContact(5, { notes: 'x' }, 3), 'PATCH', '/api/contacts/5', { notes: 'x' }, { 'if-match': '3' }],
  ]);
});
