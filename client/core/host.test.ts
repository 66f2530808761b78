import { describe, expect, it, vi } from 'vitest';
import { detectHost, versionFromSearch } from './host';

describe('host detection', () => {
  it('finds no host without either global', () => {
    expect(detectHost({})).toBeNull();
  });

  it('uses the public interface for commands and events', async () => {
    const invoke = vi.fn(async () => 'ok');
    const listen = vi.fn(async () => () => undefined);
    const host = detectHost({ __TAVRIN__: { invoke, listen } })!;
    expect(await host.invoke('set_presence', { state: 'busy' })).toBe('ok');
    await host.listen('camera-frame', vi.fn());
    expect(invoke).toHaveBeenCalledWith('set_presence', { state: 'busy' });
    expect(listen).toHaveBeenCalledWith('camera-frame', expect.any(Function));
  });

  it('with only the internals global, commands work and events are refused', async () => {
    const invoke = vi.fn(async () => null);
    const host = detectHost({ __TAVRIN_INTERNALS__: { invoke } })!;
    await host.invoke('take_pending_dial');
    expect(invoke).toHaveBeenCalledWith('take_pending_dial', {});
    await expect(host.listen('dial-request', vi.fn())).rejects.toThrow();
  });

  it('turns a throwing interface into rejections', async () => {
    const host = detectHost({ __TAVRIN__: { invoke: () => { throw new Error('x'); }, listen: () => { throw new Error('y'); } } })!;
    await expect(host.invoke('a')).rejects.toThrow('x');
    await expect(host.listen('b', vi.fn())).rejects.toThrow('y');
  });

  it.each([
    ['?v=0.1.5', '0.1.5'],
    ['?x=1&v=0.1.4', '0.1.4'],
    ['?v=', null],
    ['', null],
  ])('version from %j', (search, v) => {
    expect(versionFromSearch(search)).toBe(v);
  });
});
