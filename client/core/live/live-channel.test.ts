import { describe, expect, it, vi } from 'vitest';
import { LiveChannel, liveUrl, reconnectDelay, type LiveSocket } from './live-channel';

class FakeSocket implements LiveSocket {
  readyState = 0;
  sent: string[] = [];
  closed = false;
  onopen: LiveSocket['onopen'] = null;
  onmessage: LiveSocket['onmessage'] = null;
  onerror: LiveSocket['onerror'] = null;
  onclose: LiveSocket['onclose'] = null;
  constructor(readonly url: string) {}
  send(text: string) {
    this.sent.push(text);
  }
  close() {
    this.closed = true;
    this.readyState = 3;
  }
  open() {
    this.readyState = 1;
    this.onopen?.(new Event('open'));
  }
  message(data: string) {
    this.onmessage?.(new MessageEvent('message', { data }));
  }
  drop() {
    this.readyState = 3;
    this.onclose?.(new CloseEvent('close'));
  }
}

function setup() {
  const sockets: FakeSocket[] = [];
  const timers: { fn: () => void; ms: number; cleared: boolean }[] = [];
  const events: unknown[] = [];
  const onReopen = vi.fn();
  const channel = new LiveChannel({
    url: 'ws://127.0.0.1:8080/ws',
    connect: (url) => {
      const s = new FakeSocket(url);
      sockets.push(s);
      return s;
    },
    onEvent: (e) => events.push(e),
    onReopen,
    setTimer: (fn, ms) => {
      const t = { fn, ms, cleared: false };
      timers.push(t);
      return t;
    },
    clearTimer: (t) => {
      (t as { cleared: boolean }).cleared = true;
    },
  });
  const last = () => sockets[sockets.length - 1]!;
  const fire = () => timers[timers.length - 1]!.fn();
  return { channel, sockets, timers, events, onReopen, last, fire };
}

describe('reconnect delay', () => {
  it.each([
    [1, 500],
    [2, 1000],
    [3, 2000],
    [6, 16000],
    [7, 30000],
    [8, 30000],
    [50, 30000],
  ])('after %i consecutive failures: %i ms', (n, ms) => {
    expect(reconnectDelay(n)).toBe(ms);
  });
});

describe('live channel address', () => {
  it.each([
    [{ protocol: 'https:', host: 'hub.example:8443' }, 'wss://hub.example:8443/ws'],
    [{ protocol: 'http:', host: '127.0.0.1:8080' }, 'ws://127.0.0.1:8080/ws'],
  ])('%o -> %s', (loc, url) => expect(liveUrl(loc)).toBe(url));
});

describe('live channel', () => {
  it('hands parsed JSON objects on and drops everything else', () => {
    const t = setup();
    t.channel.start();
    expect(t.channel.status.get()).toBe('connecting');
    t.last().open();
    expect(t.channel.status.get()).toBe('open');
    t.last().message('{"type":"presence.delta","ext":"201","state":"busy"}');
    t.last().message('not json');
    t.last().message('[1,2]');
    t.last().message('null');
    expect(t.events).toEqual([{ type: 'presence.delta', ext: '201', state: 'busy' }]);
  });

  it('backs off 500, 1000, 2000 ms over failed attempts, starts over after an open, and reports the reopen once', () => {
    const t = setup();
    t.channel.start();
    t.last().open();
    expect(t.onReopen).not.toHaveBeenCalled();
    const delays: number[] = [];
    for (let i = 0; i < 3; i++) {
      t.last().drop();
      expect(t.channel.status.get()).toBe('closed');
      delays.push(t.timers[t.timers.length - 1]!.ms);
      t.fire();
      expect(t.channel.status.get()).toBe('connecting');
    }
    expect(delays).toEqual([500, 1000, 2000]);
    t.last().open();
    expect(t.onReopen).toHaveBeenCalledTimes(1);
    t.last().drop();
    expect(t.timers[t.timers.length - 1]!.ms).toBe(500);
    expect(t.sockets).toHaveLength(4);
  });

  it('an error closes the socket, and the close schedules the next attempt', () => {
    const t = setup();
    t.channel.start();
    t.last().onerror?.(new Event('error'));
    expect(t.last().closed).toBe(true);
    t.last().drop();
    expect(t.timers.map((x) => x.ms)).toEqual([500]);
  });

  it('sends JSON only while open', () => {
    const t = setup();
    t.channel.start();
    expect(t.channel.send({ type: 'ping' })).toBe(false);
    t.last().open();
    expect(t.channel.send({ type: 'ping' })).toBe(true);
    t.last().drop();
    expect(t.channel.send({ type: 'ping' })).toBe(false);
    expect(t.sockets[0]!.sent).toEqual(['{"type":"ping"}']);
  });

  it('after teardown: the socket is closed and nothing reconnects, not even on a late close event', () => {
    const t = setup();
    const stop = t.channel.start();
    t.last().open();
    const s = t.last();
    const onclose = s.onclose;
    stop();
    expect(s.closed).toBe(true);
    onclose?.(new CloseEvent('close'));
    expect(t.timers).toEqual([]);
    expect(t.channel.status.get()).toBe('closed');

    // A pending reconnect is cancelled too.
    const u = setup();
    u.channel.start();
    u.last().drop();
    u.channel.stop();
    expect(u.timers[0]!.cleared).toBe(true);
  });
});
