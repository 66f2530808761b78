import { describe, expect, it } from 'vitest';
import type { SessionRecord } from '../api/session';
import { moduleGate, loadModules, canAdminister } from './module-gate';
import { ownExtension } from './own-extension';
import { extractQrToken } from './qr-token';

describe('own extension', () => {
  const me = (p: { user?: string | null; top?: string | null; sip?: string | null; username?: string | null }): SessionRecord => ({
    user: { id: 1, display_extension: p.user },
    display_extension: p.top,
    sip: { display_extension: p.sip, username: p.username },
  });
  it.each([
    ['user extension wins', me({ user: '201', top: '999', sip: '202', username: 'acme-203' }), '201'],
    ['digits only', me({ user: '+49 (30) 12-201' }), '493012201'],
    ['older top-level place', me({ user: '', top: '204' }), '204'],
    ['SIP extension', me({ user: null, sip: 'Nst. 205' }), '205'],
    ['from the SIP user: part after the last dash', me({ username: 'demo-gmbh-206' }), '206'],
    ['device suffix "w" after a digit', me({ username: 'pjsip/acme-201w' }), '201'],
    ['device suffix "m", upper case', me({ username: 'ACME-207M' }), '207'],
    ['a letter not after a digit is just dropped', me({ username: 'acme-x208' }), '208'],
    ['no dash', me({ username: '209' }), '209'],
    ['nothing at all', me({}), ''],
  ])('%s', (_name, record, want) => expect(ownExtension(record)).toBe(want));

  it('no session, no extension', () => expect(ownExtension(null)).toBe(''));
});

describe('module gate', () => {
  it.each([
    ['employee, module enabled', 'user', ['alerts'], 'alerts', true],
    ['employee, module not enabled', 'user', ['alerts'], 'meetings', false],
    ['tenant admin gets no free pass', 'tenant_admin', [], 'meetings', false],
    ['operator with an empty list', 'orv_operator', [], 'meetings', true],
    ['orv_admin counts as operator', 'orv_admin', [], 'smartdevices', true],
    ['before the list arrived: nothing, not even for operators', 'orv_operator', null, 'alerts', false],
    ['unknown role', 'guest', ['alerts'], 'alerts', true],
  ])('%s', (_name, role, modules, id, want) => {
    const gate = moduleGate(role, modules);
    expect(gate.ready).toBe(modules !== null);
    expect(gate.has(id)).toBe(want);
  });

  it('a failed or malformed list counts as empty', async () => {
    expect(await loadModules(async () => ({ modules: ['alerts', 7, null] }))).toEqual(['alerts']);
    expect(await loadModules(async () => ({ modules: 'alerts' }))).toEqual([]);
    expect(await loadModules(() => Promise.reject(new Error('/api/modules → 500')))).toEqual([]);
  });

  it('administration for operators and company administrators only', () => {
    expect(['user', 'tenant_admin', 'orv_operator', 'orv_admin', undefined].map(canAdminister)).toEqual([false, true, true, false, false]);
  });
});

describe('QR token', () => {
  const t16 = 'Ab3_-xYz0123456Q';
  it.each([
    ['sign-in address with 16 allowed characters', `https://hub.example/auth?token=${t16}`, t16],
    ['15 characters: nothing', `https://hub.example/auth?token=${t16.slice(1)}`, null],
    ['token among other parameters', `https://hub.example/auth?x=1&token=${t16}&y=2`, t16],
    ['token before a fragment', `/auth?token=${t16}#top`, t16],
    ['a disallowed character in the parameter', `https://hub.example/auth?token=${t16}.x`, null],
    ['percent-encoded characters are not allowed', `https://hub.example/auth?token=${t16}%2F`, null],
    ['other parameter ending in "token"', `https://hub.example/auth?mytoken=${t16}`, null],
    ['bare token', t16, t16],
    ['bare, 15 characters', t16.slice(1), null],
    ['bare with a blank', `${t16} x`, null],
    ['some other QR code', 'WIFI:S:Gast;T:WPA;P:geheim;;', null],
    ['empty', '', null],
  ])('%s', (_name, text, want) => expect(extractQrToken(text)).toBe(want));
});
