import { describe, expect, it, vi } from 'vitest';
import { createDictateLoader, DICTATE_LOAD_FAILED, DICTATE_SCRIPT, injectScript } from './loader';
import type { ORVDictateApi } from './loader';

const lib = { available: () => true } as unknown as ORVDictateApi;

describe('dictation loader', () => {
  it('callers share one load of the script', async () => {
    const win: { ORVDictate?: ORVDictateApi } = {};
    const inject = vi.fn(async () => {
      await Promise.resolve();
      win.ORVDictate = lib;
    });
    const load = createDictateLoader(win, inject);
    const [a, b] = await Promise.all([load(), load()]);
    expect([a, b]).toEqual([lib, lib]);
    await load();
    expect(inject).toHaveBeenCalledOnce();
    expect(inject).toHaveBeenCalledWith(DICTATE_SCRIPT);
  });

  it.each([
    ['the script fails to load', () => Promise.reject(new Error('404'))],
    ['the script runs but installs nothing', () => Promise.resolve()],
  ])('when %s it fails with the fixed text, and the next call tries again', async (_name, failing) => {
    const win: { ORVDictate?: ORVDictateApi } = {};
    const inject = vi.fn(failing);
    const load = createDictateLoader(win, inject);
    await expect(load()).rejects.toThrow(DICTATE_LOAD_FAILED);
    inject.mockImplementation(async () => {
      win.ORVDictate = lib;
    });
    await expect(load()).resolves.toBe(lib);
    expect(inject).toHaveBeenCalledTimes(2);
  });

  it('a page that already has the library does not load it again', async () => {
    const inject = vi.fn();
    await expect(createDictateLoader({ ORVDictate: lib }, inject)()).resolves.toBe(lib);
    expect(inject).not.toHaveBeenCalled();
  });

  it('a script tag that fails is removed and reported', async () => {
    const loading = injectScript('/nope.js');
    const tag = document.head.querySelector<HTMLScriptElement>('script[src="/nope.js"]')!;
    tag.dispatchEvent(new Event('error'));
    await expect(loading).rejects.toThrow(DICTATE_LOAD_FAILED);
    expect(document.head.querySelector('script[src="/nope.js"]')).toBeNull();
  });
});
