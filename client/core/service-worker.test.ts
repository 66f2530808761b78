import { describe, expect, it, vi } from 'vitest';
import { registerServiceWorker, type WorkerContainer } from './service-worker';

function container(controller: unknown, register = vi.fn(async () => ({}))) {
  let onChange: () => void = () => undefined;
  const c: WorkerContainer = {
    controller,
    register,
    addEventListener: (_t, l) => {
      onChange = l;
    },
  };
  return { c, register, change: () => onChange() };
}

describe('service worker registration', () => {
  it('registers /sw.js for the whole site as a classic worker', () => {
    const { c, register } = container(null);
    registerServiceWorker(c, vi.fn());
    expect(register).toHaveBeenCalledWith('/sw.js', { scope: '/', type: 'classic' });
  });

  it.each([
    ['a page that had a worker reloads once when a new one takes over', {}, 2, 1],
    ['the first worker claiming a fresh page reloads nothing', null, 1, 0],
    ['a fresh page reloads on the next takeover', null, 2, 1],
  ])('%s', (_name, controller, takeovers, reloads) => {
    const { c, change } = container(controller);
    const reload = vi.fn();
    registerServiceWorker(c, reload);
    for (let i = 0; i < takeovers; i++) change();
    expect(reload).toHaveBeenCalledTimes(reloads);
  });

  it('ignores registration failures, and browsers without workers', async () => {
    const { c } = container(null, vi.fn(() => Promise.reject(new Error('SecurityError'))));
    expect(() => registerServiceWorker(c, vi.fn())).not.toThrow();
    expect(() => registerServiceWorker(undefined, vi.fn())).not.toThrow();
    await Promise.resolve();
  });
});
