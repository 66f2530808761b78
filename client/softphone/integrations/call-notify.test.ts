import { describe, expect, it, vi } from 'vitest';
import {
  IncomingCallNotifier,
  checkNotificationPermission,
  incomingCallBody,
  ringingCallKey,
  type IncomingNotificationOptions,
  type NotificationFacility,
} from './call-notify';

interface Shown {
  title: string;
  options: IncomingNotificationOptions;
  onclick: ((ev: Event) => unknown) | null;
  closed: boolean;
}

/** The browser's Notification, with a permission state and the user's answer to the question. */
function fakeNotifications(permission: string, answer: () => unknown = () => 'granted') {
  const shown: Shown[] = [];
  const requestPermission = vi.fn(async () => answer());
  class FakeNotification implements Shown {
    static permission = permission;
    static requestPermission = requestPermission;
    onclick: ((ev: Event) => unknown) | null = null;
    closed = false;
    constructor(
      readonly title: string,
      readonly options: IncomingNotificationOptions,
    ) {
      shown.push(this);
    }
    close() {
      this.closed = true;
    }
  }
  return { facility: FakeNotification as unknown as NotificationFacility, shown, requestPermission };
}

describe('checkNotificationPermission', () => {
  it.each<[string, string, () => unknown, string, boolean]>([
    ['granted before', 'granted', () => 'granted', 'ok', false],
    ['denied before', 'denied', () => 'granted', 'denied', false],
    ['granted when asked', 'default', () => 'granted', 'ok', true],
    ['denied when asked', 'default', () => 'denied', 'denied', true],
    ['question closed', 'default', () => 'default', 'dismissed', true],
    ['question fails', 'default', () => Promise.reject(new Error('no')), 'unsupported', true],
  ])('%s → %s', async (_n, permission, answer, expected, asked) => {
    const n = fakeNotifications(permission, answer);
    expect(await checkNotificationPermission(() => n.facility)).toBe(expected);
    expect(n.requestPermission).toHaveBeenCalledTimes(asked ? 1 : 0);
  });

  it('no facility or a throwing one is "unsupported"; an engine that answers by callback is heard', async () => {
    expect(await checkNotificationPermission(() => null)).toBe('unsupported');
    expect(
      await checkNotificationPermission(() => {
        throw new Error('blocked');
      }),
    ).toBe('unsupported');
    const old = { permission: 'default', requestPermission: (cb?: (p: string) => void) => void cb?.('granted') };
    expect(await checkNotificationPermission(() => old as unknown as NotificationFacility)).toBe('ok');
  });
});

describe('incoming-call notification', () => {
  function setup(opts: { permission?: string; enabled?: boolean } = {}) {
    const n = fakeNotifications(opts.permission ?? 'granted');
    let now = 10_000;
    const focus = vi.fn();
    const enabled = opts.enabled ?? true;
    const notifier = new IncomingCallNotifier({ focus, notifications: () => n.facility, enabled: () => enabled, now: () => now });
    return { n, notifier, focus, advance: (ms: number) => void (now += ms) };
  }

  it('shows one notification per ringing call with the caller, replacing the previous one', async () => {
    const { n, notifier } = setup();
    await notifier.ringing({ name: 'Lena Ost', number: '0301234', peerUser: '0301234' });
    await notifier.ringing({ name: 'Lena Ost (Firma Ost)', number: '0301234' }); // the same call, better named
    expect(n.shown).toHaveLength(1);
    expect(n.shown[0]).toMatchObject({
      title: 'Eingehender Anruf',
      options: { body: 'Lena Ost · 0301234', tag: 'orv-incoming', renotify: true, requireInteraction: false },
    });
  });

  it('two calls 1 s apart give one notification, 2 s apart two', async () => {
    const { n, notifier, advance } = setup();
    await notifier.ringing({ number: '0301' });
    advance(1000);
    await notifier.ringing({ number: '0302' });
    expect(n.shown).toHaveLength(1);
    advance(1000);
    await notifier.ringing({ number: '0303' });
    expect(n.shown.map((s) => s.options.body)).toEqual(['Unbekannt · 0301', 'Unbekannt · 0303']);
  });

  it('forgets the call when nothing rings, so the same caller again is a new call', async () => {
    const { n, notifier, advance } = setup();
    await notifier.ringing({ name: 'Tür', peerUser: 'door-1' });
    advance(5000);
    await notifier.ringing({ name: 'Tür', peerUser: 'door-1' });
    expect(n.shown).toHaveLength(1);
    await notifier.ringing(null);
    await notifier.ringing({ name: 'Tür', peerUser: 'door-1' });
    expect(n.shown).toHaveLength(2);
  });

  it.each([
    ['switched off', { enabled: false }],
    ['permission denied', { permission: 'denied' }],
  ])('%s: nothing', async (_n, opts) => {
    const { n, notifier } = setup(opts);
    await notifier.ringing({ number: '0301' });
    expect(n.shown).toHaveLength(0);
  });

  it('reads the stored setting; only "on" counts', async () => {
    const n = fakeNotifications('granted');
    const notifier = new IncomingCallNotifier({ focus: () => undefined, notifications: () => n.facility });
    localStorage.setItem('tavrin:notifyCalls', 'yes');
    await notifier.ringing({ number: '1' });
    localStorage.setItem('tavrin:notifyCalls', 'on');
    await notifier.ringing({ number: '2' });
    expect(n.shown.map((s) => s.options.body)).toEqual(['Unbekannt · 2']);
  });

  it('a call that stops ringing while the user is asked gets no notification', async () => {
    let answer: (p: string) => void = () => undefined;
    const n = fakeNotifications('default', () => new Promise((r) => (answer = r)));
    const notifier = new IncomingCallNotifier({ focus: () => undefined, notifications: () => n.facility, enabled: () => true });
    const shown = notifier.ringing({ number: '0301' });
    await new Promise((r) => setTimeout(r, 0));
    await notifier.ringing(null);
    answer('granted');
    await shown;
    expect(n.shown).toHaveLength(0);
  });

  it('a click focuses the window and closes the notification, even when focusing fails', async () => {
    const { n, notifier, focus } = setup();
    await notifier.ringing({ number: '0301' });
    n.shown[0]!.onclick!(new Event('click'));
    expect(focus).toHaveBeenCalledTimes(1);
    expect(n.shown[0]!.closed).toBe(true);

    const failing = fakeNotifications('granted');
    const other = new IncomingCallNotifier({
      focus: () => Promise.reject(new Error('no window')),
      notifications: () => failing.facility,
      enabled: () => true,
    });
    await other.ringing({ number: '0301' });
    expect(() => failing.shown[0]!.onclick!(new Event('click'))).not.toThrow();
    expect(failing.shown[0]!.closed).toBe(true);
  });

  it('a notification that cannot be built is ignored', async () => {
    const broken = Object.assign(
      function () {
        throw new TypeError('Illegal constructor');
      },
      { permission: 'granted', requestPermission: async () => 'granted' },
    );
    const notifier = new IncomingCallNotifier({
      focus: () => undefined,
      notifications: () => broken as unknown as NotificationFacility,
      enabled: () => true,
    });
    await expect(notifier.ringing({ number: '0301' })).resolves.toBeUndefined();
  });
});

describe('caller key and text', () => {
  it.each([
    [{ name: 'Lena', number: '0301', peerUser: 'lena' }, '0301', 'Lena · 0301'],
    [{ name: 'Lena', peerUser: 'lena' }, 'lena', 'Lena'],
    [{ name: 'Lena' }, 'Lena', 'Lena'],
    [{ number: '0301' }, '0301', 'Unbekannt · 0301'],
    [{}, '1', 'Unbekannt'],
  ])('%o → key %s, text %s', (call, key, body) => {
    expect(ringingCallKey(call)).toBe(key);
    expect(incomingCallBody(call)).toBe(body);
  });
});
