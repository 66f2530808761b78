import { describe, expect, it, vi } from 'vitest';
import { createUpdaterBridge, type UpdaterBridge } from './desktop-bridge-updater';
import { FakeHost } from './testing/fake-host';

function updaterWith(host: FakeHost, log: Pick<Console, 'info' | 'warn'> = { info: vi.fn(), warn: vi.fn() }): UpdaterBridge {
  return createUpdaterBridge(host, { log });
}

const update = { rid: 7, version: '0.1.6', body: 'Fehlerbehebungen' };

describe('update check and install', () => {
  it('checks through the updater with an options object and logs the result', async () => {
    const info = vi.fn();
    const host = new FakeHost().on('plugin:updater|check', () => update);
    expect(await updaterWith(host, { info, warn: vi.fn() }).checkForUpdate()).toEqual(update);
    expect(host.calls).toEqual([{ cmd: 'plugin:updater|check', args: {} }]);
    expect(info).toHaveBeenCalledWith('checkForUpdate: Ergebnis', update);
  });

  it('gives null and logs when the check fails', async () => {
    const warn = vi.fn();
    expect(await updaterWith(new FakeHost(), { info: vi.fn(), warn }).checkForUpdate()).toBeNull();
    expect(warn.mock.calls[0]?.[0]).toBe('checkForUpdate fehlgeschlagen');
  });

  it('installUpdateAndRelaunch rejects with the host error so the banner can show it', async () => {
    let channel = '';
    const host = new FakeHost().on('plugin:updater|download_and_install', (args) => {
      channel = `channel://${String(args['onEvent'])}`;
      throw 'Signatur ungültig';
    });
    await expect(updaterWith(host).installUpdateAndRelaunch(update)).rejects.toBe('Signatur ungültig');
    expect(host.names()).not.toContain('plugin:process|restart');
    expect(channel).toMatch(/^channel:\/\/\d+$/);
    expect(host.listenerCount(channel)).toBe(0);
  });

  it('listens on its channel before the download, reports progress, releases and restarts', async () => {
    const host = new FakeHost();
    host.on('plugin:updater|download_and_install', (args) => {
      const ch = `channel://${String(args['onEvent'])}`;
      expect(host.listenerCount(ch)).toBe(1);
      host.emit(ch, { event: 'Started', data: { contentLength: 1000 } });
      host.emit(ch, { event: 'Progress', data: { chunkLength: 400 } });
      host.emit(ch, { event: 'Progress', data: { chunkLength: 400 } });
      host.emit(ch, { event: 'Progress', data: { chunkLength: 400 } });
      host.emit(ch, { event: 'Finished' });
      return null;
    });
    host.on('plugin:resources|close', () => null).on('plugin:process|restart', () => null);
    const progress: (number | null)[] = [];
    await updaterWith(host).installUpdateAndRelaunch(update, (f) => progress.push(f));
    expect(progress).toEqual([0, 0.4, 0.8, 1, 1]);
    const download = host.argsOf('plugin:updater|download_and_install')[0]!;
    expect(download).toEqual({ onEvent: expect.any(Number), rid: 7 });
    expect(host.names().slice(1)).toEqual(['plugin:resources|close', 'plugin:process|restart']);
    expect(host.argsOf('plugin:resources|close')).toEqual([{ rid: 7 }]);
    expect(host.listenerCount(`channel://${String(download['onEvent'])}`)).toBe(0);
  });

  it('reports an unknown fraction when the total is 0', async () => {
    const host = new FakeHost();
    host.on('plugin:updater|download_and_install', (args) => {
      const ch = `channel://${String(args['onEvent'])}`;
      host.emit(ch, { event: 'Started', data: { contentLength: 0 } });
      host.emit(ch, { event: 'Progress', data: { chunkLength: 10 } });
      return null;
    });
    host.on('plugin:resources|close', () => null).on('plugin:process|restart', () => null);
    const progress: (number | null)[] = [];
    await updaterWith(host).installUpdateAndRelaunch(update, (f) => progress.push(f));
    expect(progress).toEqual([null, null]);
  });
});
