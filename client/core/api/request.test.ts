import { describe, expect, it } from 'vitest';
import { installFakeFetch, type FakeRoute } from '../testing/fake-fetch';
import { apiRequest, authRequest, query, type ApiError } from './request';

async function outcome(p: Promise<unknown>) {
  try {
    return { value: await p };
  } catch (e) {
    const err = e as ApiError;
    return { message: err.message, status: err.status, body: err.body };
  }
}

describe('apiRequest result handling', () => {
  it.each<[string, FakeRoute, object]>([
    ['2xx JSON', { body: { a: 1 } }, { value: { a: 1 } }],
    ['2xx empty body is an empty object', { status: 200, body: '' }, { value: {} }],
    ['2xx JSON array', { body: [1, 2] }, { value: [1, 2] }],
    ['2xx text', { body: '<html>proxy</html>' }, { message: '/api/x: unerwartete Antwort (kein JSON) — Backend nicht erreichbar?', status: 200, body: undefined }],
    ['500 plain text: path and status, no body', { status: 500, body: 'Internal Server Error' }, { message: '/api/x → 500', status: 500, body: undefined }],
    ['404 JSON without error', { status: 404, body: { code: 'gone' } }, { message: '/api/x → 404', status: 404, body: { code: 'gone' } }],
    ['403 with error field', { status: 403, body: { error: 'module_not_enabled', code: 'module_not_enabled' } }, { message: 'module_not_enabled', status: 403, body: { error: 'module_not_enabled', code: 'module_not_enabled' } }],
    ['409 empty body', { status: 409, body: '' }, { message: '/api/x → 409', status: 409, body: {} }],
  ])('%s', async (_name, route, want) => {
    installFakeFetch({ 'GET /api/x': route });
    expect(await outcome(apiRequest('/api/x'))).toEqual(want);
  });

  it('always sends the session cookie, and JSON bodies with their content type', async () => {
    const f = installFakeFetch({ 'POST /api/me/presence': { body: { ok: true } } });
    await apiRequest('/api/me/presence', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"state":"away"}', ...({ credentials: 'omit' } as object) });
    expect(f.seen[0]).toMatchObject({ credentials: 'include', url: '/api/me/presence', body: { state: 'away' } });
  });

  it('passes network errors through untranslated', async () => {
    installFakeFetch({ 'GET /api/x': new TypeError('Failed to fetch') });
    await expect(apiRequest('/api/x')).rejects.toThrow(new TypeError('Failed to fetch'));
  });
});

describe('authRequest result handling', () => {
  it.each<[string, FakeRoute, object]>([
    ['401 with error', { status: 401, body: { error: 'falsche Anmeldedaten' } }, { message: 'falsche Anmeldedaten', status: 401 }],
    ['401 without body', { status: 401, body: '' }, { message: 'Nicht angemeldet oder Sitzung abgelaufen.', status: 401 }],
    ['401 plain text', { status: 401, body: 'Unauthorized' }, { message: 'Nicht angemeldet oder Sitzung abgelaufen.', status: 401 }],
    ['429 without error', { status: 429, body: {} }, { message: 'Server-Fehler (HTTP 429).', status: 429 }],
    ['502 from a proxy', { status: 502, body: '<html>Bad Gateway</html>' }, { message: 'Server-Fehler (HTTP 502).', status: 502 }],
    ['2xx text', { body: 'ok' }, { message: 'Server nicht erreichbar oder unerwartete Antwort.', status: 200 }],
    ['2xx empty', { body: '' }, { value: {} }],
  ])('%s', async (_name, route, want) => {
    installFakeFetch({ 'POST /api/auth/login': route });
    expect(await outcome(authRequest('/api/auth/login', { body: { email: 'a', password: 'b' } }))).toMatchObject(want);
  });

  it('GET carries no body; POST sends JSON, an empty object when none', async () => {
    const f = installFakeFetch({ 'GET /api/me': { body: { user: { id: 1 } } }, 'POST /api/auth/logout': { body: { ok: true } } });
    await authRequest('/api/me', { method: 'GET' });
    await authRequest('/api/auth/logout');
    expect(f.seen.map((r) => [r.method, r.url, r.credentials, r.headers['content-type'], r.body])).toEqual([
      ['GET', '/api/me', 'include', undefined, undefined],
      ['POST', '/api/auth/logout', 'include', 'application/json', {}],
    ]);
  });
});

describe('query', () => {
  it('encodes every value and leaves out absent ones', () => {
    expect(query({ q: 'Müller & Söhne', limit: 8, scope: undefined, before_id: null, empty: '' })).toBe('?q=M%C3%BCller%20%26%20S%C3%B6hne&limit=8');
    expect(query({ a: undefined })).toBe('');
  });
});
