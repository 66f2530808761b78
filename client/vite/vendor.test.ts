// @vitest-environment node
import vm from 'node:vm';
import { describe, expect, it } from 'vitest';
import { bundleDictate } from './vendor';

describe('the dictation script bundle', () => {
  it('is one classic script that installs ORVDictate and keeps the first instance when included twice', async () => {
    const code = await bundleDictate('chrome100');
    expect(code).not.toMatch(/^\s*(import|export)\b/m);
    const page = vm.createContext({ document: {}, navigator: { userAgent: 'x' } });
    vm.runInContext(code, page);
    const first = (page as { ORVDictate?: unknown }).ORVDictate;
    expect(first).toMatchObject({ attach: expect.any(Function), session: expect.any(Function), notify: expect.any(Function) });
    vm.runInContext(code, page);
    expect((page as { ORVDictate?: unknown }).ORVDictate).toBe(first);
  });
});
