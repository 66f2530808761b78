import { act, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DesktopBridge, UpdateDescriptor } from '../desktop-bridge';
import { CHECK_INTERVAL_MS, progressText, UpdateFlow } from '../update-flow';
import { UpdateBanner } from './UpdateBanner';

function fakeBridge(over: Partial<DesktopBridge> = {}) {
  return {
    isDesktop: true,
    checkForUpdate: vi.fn(async () => null as UpdateDescriptor | null),
    installUpdateAndRelaunch: vi.fn(async () => undefined),
    releaseUpdate: vi.fn(async () => undefined),
    ...over,
  } as unknown as DesktopBridge & { checkForUpdate: ReturnType<typeof vi.fn>; installUpdateAndRelaunch: ReturnType<typeof vi.fn>; releaseUpdate: ReturnType<typeof vi.fn> };
}

const U: UpdateDescriptor = { rid: 1, version: '0.1.6', body: 'Neue Klingeltöne' };

afterEach(() => {
  vi.useRealTimers();
});

describe('update banner', () => {
  it.each([
    [0, 'Lädt … 0%'],
    [0.424, 'Lädt … 42%'],
    [0.995, 'Lädt … 100%'],
    [1, 'Lädt … 100%'],
    [null, 'Lädt …'],
  ])('progress %s reads "%s"', (fraction, text) => {
    expect(progressText(fraction)).toBe(text);
  });

  it('offers the update with its notes, shows progress while installing', async () => {
    let report: (f: number | null) => void = () => undefined;
    const bridge = fakeBridge({ checkForUpdate: vi.fn(async () => U) });
    bridge.installUpdateAndRelaunch.mockImplementation((_u: UpdateDescriptor, p: (f: number | null) => void) => {
      report = p;
      return new Promise(() => undefined); // the program restarts before it resolves
    });
    const flow = new UpdateFlow(bridge);
    render(<UpdateBanner flow={flow} />);
    await act(() => flow.check());
    expect(screen.getByRole('status').textContent).toContain('Update 0.1.6 verfügbar — Neue Klingeltöne');
    fireEvent.click(screen.getByRole('button', { name: 'Jetzt installieren' }));
    await act(() => Promise.resolve());
    expect(screen.getByRole('status').textContent).toBe('Lädt …');
    act(() => report(0.5));
    expect(screen.getByRole('status').textContent).toBe('Lädt … 50%');
    expect(bridge.installUpdateAndRelaunch).toHaveBeenCalledWith(U, expect.any(Function));
  });

  it('without notes the offer ends at the version', async () => {
    const flow = new UpdateFlow(fakeBridge({ checkForUpdate: vi.fn(async () => ({ rid: 2, version: '0.1.7', body: '' })) }));
    render(<UpdateBanner flow={flow} />);
    await act(() => flow.check());
    expect(screen.getByRole('status').textContent).toMatch(/^Update 0\.1\.7 verfügbar(?! —)/);
  });

  it.each([
    ['the host text', 'Signatur passt nicht', 'Signatur passt nicht'],
    ['an Error', new Error('Download abgebrochen'), 'Download abgebrochen'],
    ['nothing useful', undefined, 'Update fehlgeschlagen.'],
  ])('a failure shows %s and offers the button again', async (_name, error, text) => {
    const bridge = fakeBridge({ checkForUpdate: vi.fn(async () => U) });
    bridge.installUpdateAndRelaunch.mockRejectedValue(error);
    const flow = new UpdateFlow(bridge);
    render(<UpdateBanner flow={flow} />);
    await act(() => flow.check());
    await act(() => flow.install());
    expect(screen.getByRole('status').textContent).toContain(text);
    expect(screen.getByRole('button', { name: 'Jetzt installieren' })).toBeTruthy();
  });

  it('checks at start and every six hours; "Später" hides it until a check finds it again', async () => {
    vi.useFakeTimers();
    const bridge = fakeBridge({ checkForUpdate: vi.fn(async () => ({ ...U })) });
    const flow = new UpdateFlow(bridge);
    render(<UpdateBanner flow={flow} />);
    const stop = flow.start();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(bridge.checkForUpdate).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Später' }));
    expect(screen.queryByRole('status')).toBeNull();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS - 1);
    });
    expect(screen.queryByRole('status')).toBeNull();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(bridge.checkForUpdate).toHaveBeenCalledTimes(2);
    expect(screen.getByRole('status')).toBeTruthy();
    expect(bridge.releaseUpdate).toHaveBeenCalledWith(U); // the first descriptor was replaced
    stop();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS * 3);
    });
    expect(bridge.checkForUpdate).toHaveBeenCalledTimes(2);
  });

  it('does not check outside the host', () => {
    const bridge = fakeBridge({ isDesktop: false });
    new UpdateFlow(bridge).start();
    expect(bridge.checkForUpdate).not.toHaveBeenCalled();
  });
});
