import { describe, expect, it, vi } from 'vitest';
import { authApi } from '../api/session';
import { installFakeFetch } from '../testing/fake-fetch';
import { Session } from './session';

const ME = { user: { id: 2, name: 'Anna Berger', role: 'user', display_extension: '201' } };

function session(pathname: string, search = '') {
  const replaceAddress = vi.fn();
  return { s: new Session({ auth: authApi, location: { pathname, search }, replaceAddress }), replaceAddress };
}

describe('session start', () => {
  it.each([
    ['link accepted', { body: { ok: true } }],
    ['link refused: silent', { status: 401, body: { error: 'Link oder QR-Code ist abgelaufen oder schon benutzt.' } }],
  ])('e-mail link on /auth, %s: verify, clean the address, then load', async (_name, verify) => {
    const f = installFakeFetch({ 'POST /api/auth/verify': verify, 'GET /api/me': { body: ME } });
    const { s, replaceAddress } = session('/auth', '?token=abcDEF123_-abcDEF');
    expect(s.state.get()).toEqual({ loading: true, me: null });
    await s.start();
    expect(f.seen.map((r) => `${r.method} ${r.url}`)).toEqual(['POST /api/auth/verify', 'GET /api/me']);
    expect(f.seen[0]!.body).toEqual({ token: 'abcDEF123_-abcDEF' });
    expect(replaceAddress).toHaveBeenCalledWith('/');
    expect(s.state.get()).toEqual({ loading: false, me: ME });
  });

  it.each([
    ['token elsewhere than /auth', '/', '?token=abcDEF123_-abcDEF'],
    ['/auth without a token', '/auth', '?x=1'],
  ])('%s: only the session load', async (_name, pathname, search) => {
    const f = installFakeFetch({ 'GET /api/me': { body: ME } });
    const { s, replaceAddress } = session(pathname, search);
    await s.start();
    expect(f.seen.map((r) => r.url)).toEqual(['/api/me']);
    expect(replaceAddress).not.toHaveBeenCalled();
  });

  it.each([
    ['401', { status: 401, body: { error: 'Nicht angemeldet oder Sitzung abgelaufen.' } }],
    ['a proxy page', { status: 200, body: '<html></html>' }],
    ['JSON that is no session record', { body: { ok: true } }],
    ['network down', new TypeError('Failed to fetch')],
  ])('a failed load (%s) means signed out, without a message', async (_name, route) => {
    installFakeFetch({ 'GET /api/me': route });
    const { s } = session('/');
    await s.start();
    expect(s.state.get()).toEqual({ loading: false, me: null });
  });

  it('sign-in steps load the session; sign-out drops it even when the service is gone', async () => {
    installFakeFetch({ 'POST /api/auth/login': { body: { ok: true } }, 'GET /api/me': { body: ME }, 'POST /api/auth/logout': new TypeError('Failed to fetch') });
    const { s } = session('/');
    await s.loginPassword('anna@demo.test', 'demo');
    expect(s.state.get().me).toEqual(ME);
    await s.logout();
    expect(s.state.get()).toEqual({ loading: false, me: null });
  });
});
