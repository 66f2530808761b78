import { fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { createDesktopBridge } from '../core/desktop-bridge';
import { FakeHost, FakeWindow } from '../core/testing/fake-host';
import { UpdateFlow } from '../core/update-flow';
import { App, type SessionPhase } from './App';

function renderApp(host: FakeHost | null, session: SessionPhase = 'signed-out') {
  const bridge = createDesktopBridge({ host, appVersion: host ? '0.1.5' : null, isIOSNative: false, pageUrl: () => 'http://x/', openWindow: vi.fn() });
  return render(<App bridge={bridge} updates={new UpdateFlow(bridge)} session={session} />);
}

describe('root render', () => {
  it('in the host while the session loads: only the title bar', () => {
    const { container } = renderApp(new FakeHost(), 'loading');
    expect(container.querySelector('header')?.textContent).toContain('Orvo Tavrin');
    expect(container.querySelector('main')).toBeNull();
  });

  it('in a browser: no title bar, and the placeholder says what is missing', () => {
    const { container } = renderApp(null);
    expect(container.querySelector('header')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Schließen' })).toBeNull();
    expect(container.textContent).toContain('Die Anmeldung ist in dieser Version der Oberfläche noch nicht enthalten.');
    expect(container.textContent).toContain('Im Browser geöffnet — ohne Desktop-App');
  });

  it('the title bar drives the window and is its drag region', () => {
    const host = new FakeHost();
    new FakeWindow(host);
    host.on('plugin:window|toggle_maximize', () => null).on('plugin:window|close', () => null).on('plugin:window|start_dragging', () => null);
    const { container } = renderApp(host);
    expect(container.textContent).toContain('Desktop-App 0.1.5');
    fireEvent.click(screen.getByRole('button', { name: 'Minimieren' }));
    fireEvent.click(screen.getByRole('button', { name: 'Maximieren' }));
    fireEvent.click(screen.getByRole('button', { name: 'Schließen' }));
    const bar = container.querySelector('[data-tavrin-drag-region]')!;
    fireEvent.mouseDown(bar.querySelector('.titlebar-title')!, { button: 0, detail: 1 });
    fireEvent.mouseDown(screen.getByRole('button', { name: 'Schließen' }), { button: 0, detail: 1 });
    const windowCalls = host.names().filter((n) => !n.startsWith('plugin:updater'));
    expect(windowCalls).toEqual(['plugin:window|minimize', 'plugin:window|toggle_maximize', 'plugin:window|close', 'plugin:window|start_dragging']);
  });
});
