import { describe, expect, it, vi } from 'vitest';
import { referProgress, sipfragStatus } from './transfer-notify';

describe('sipfragStatus', () => {
  it.each([
    ['SIP/2.0 200 OK\r\n', 200],
    ['SIP/2.0 100 Trying', 100],
    ['\r\nSIP/2.0 503 Service Unavailable\r\nSIP/2.0 200 OK', 503],
    ['', null],
    [null, null],
    ['SIP/2.0 OK', null],
  ])('%j → %s', (body, code) => {
    expect(sipfragStatus(body)).toBe(code);
  });
});

describe('referProgress', () => {
  it.each([
    ['100 then 200 ends the call once, after the 200', ['SIP/2.0 100 Trying', 'SIP/2.0 200 OK'], [0, 1]],
    ['a repeated 2xx does not end it again', ['SIP/2.0 200 OK', 'SIP/2.0 202 Accepted'], [1, 1]],
    ['a failure leaves the call up', ['SIP/2.0 100 Trying', 'SIP/2.0 486 Busy Here'], [0, 0]],
    ['bodies without a status are ignored', ['', 'garbage', 'SIP/2.0 180 Ringing'], [0, 0, 0]],
  ])('%s', (_, bodies, byesAfterEach) => {
    const bye = vi.fn();
    const feed = referProgress(bye);
    const seen = bodies.map((b) => {
      feed(b);
      return bye.mock.calls.length;
    });
    expect(seen).toEqual(byesAfterEach);
  });
});
