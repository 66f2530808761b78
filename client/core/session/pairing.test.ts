import { describe, expect, it, vi } from 'vitest';
import { PairingCode, type PairingTimers } from './pairing';

function timers() {
  let fn: (() => void) | null = null;
  const t: PairingTimers & { tick(n?: number): void; running(): boolean } = {
    setInterval: (f) => {
      fn = f;
      return 1;
    },
    clearInterval: () => {
      fn = null;
    },
    tick: (n = 1) => {
      for (let i = 0; i < n; i++) fn?.();
    },
    running: () => fn !== null,
  };
  return t;
}

describe('pairing code', () => {
  it('counts down from expires_in once per second and removes the picture at zero', async () => {
    const t = timers();
    const code = new PairingCode(async () => ({ qr: '/api/auth/qr/a.png', expires_in: 3 }), t);
    await code.request();
    expect(code.state.get()).toMatchObject({ qr: '/api/auth/qr/a.png', remaining: 3, busy: false });
    t.tick();
    expect(code.state.get().remaining).toBe(2);
    t.tick(2);
    expect(code.state.get()).toMatchObject({ qr: null, remaining: 0 });
    expect(t.running()).toBe(false);
  });

  it.each([
    ['missing', undefined],
    ['zero', 0],
    ['not a number', 'soon'],
  ])('expires_in %s: 120 seconds', async (_name, expires) => {
    const code = new PairingCode(async () => ({ qr: '/q.png', expires_in: expires as number }), timers());
    await code.request();
    expect(code.state.get().remaining).toBe(120);
  });

  it.each([
    ['a refusal', () => Promise.reject(new Error('Server-Fehler (HTTP 500).'))],
    ['an answer without a picture', () => Promise.resolve({ expires_in: 120 } as never)],
  ])('%s shows the failure text and takes the shown picture away', async (_name, failure) => {
    const t = timers();
    const create = vi.fn().mockResolvedValueOnce({ qr: '/old.png', expires_in: 100 }).mockImplementationOnce(failure);
    const code = new PairingCode(create, t);
    await code.request();
    await code.request();
    expect(code.state.get()).toEqual({ busy: false, qr: null, remaining: 0, error: 'QR-Code konnte nicht erzeugt werden.' });
    expect(t.running()).toBe(false);
  });

  it('a new code restarts the countdown; disposing stops it', async () => {
    const t = timers();
    const create = vi.fn(async () => ({ qr: `/q${create.mock.calls.length}.png`, expires_in: 120 }));
    const code = new PairingCode(create, t);
    await code.request();
    t.tick(100);
    await code.request();
    expect(code.state.get()).toMatchObject({ qr: '/q2.png', remaining: 120 });
    code.dispose();
    expect(t.running()).toBe(false);
  });
});
