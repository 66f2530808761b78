import { act, fireEvent, render, screen } from '@testing-library/preact';
import axe from 'axe-core';
import { describe, expect, it, vi } from 'vitest';
import type { ModuleContext } from '../../core/frame/module-descriptor';
import type { NotificationRecord } from './api';
import { NotificationsView } from './NotificationsView';

// axe's first run in jsdom takes seconds on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

const ORIGIN = 'https://app.tavrin.test';
const NOW = Date.parse('2026-12-17T14:00:00Z');

const NOTICES: NotificationRecord[] = [
  { id: 1, title: 'Termin', body: 'Teambesprechung', level: 'info', url: `${ORIGIN}/#/kalender/2026`, created_at: '2026-12-17 13:59:40', read_at: null },
  { id: 2, title: '', level: 'critical', url: '/smarthome', created_at: '2026-12-17 13:20:00', read_at: null },
  { id: 3, title: 'Hub', level: 'warn', url: '/meldungen', created_at: '2026-12-15 07:05:00', read_at: '2026-12-15 08:00:00' },
];

function setup(list: NotificationRecord[] | Error = NOTICES, canOpen: ((id: string) => boolean) | null = (id) => id !== 'sh') {
  const ctx = { navigate: vi.fn(), canOpen: canOpen ?? undefined } as unknown as ModuleContext;
  const deps = {
    notifications: vi.fn(async () => {
      if (list instanceof Error) throw list;
      return { notifications: list };
    }),
    notificationsRead: vi.fn(async () => ({})),
    refreshUnread: vi.fn(),
    origin: ORIGIN,
  };
  return { ctx, deps };
}

async function show(s: ReturnType<typeof setup>) {
  const view = render(<NotificationsView ctx={s.ctx} deps={s.deps} now={() => NOW} />);
  await act(async () => undefined);
  return view;
}

describe('NotificationsView', () => {
  it('shows each notice with its level, title and time, marks the unread ones read, and opens targets by click and key', async () => {
    const s = setup();
    const view = await show(s);
    const rows = view.container.querySelectorAll('.meld-row');
    expect([...rows].map((r) => r.textContent)).toEqual(['TerminTeambesprechunggerade eben', '(ohne Titel)vor 40 Min', 'Hub15.12.2026 08:05']);
    expect([...rows].map((r) => r.classList.contains('meld-unread'))).toEqual([true, true, false]);
    expect(screen.getAllByRole('img').map((d) => d.getAttribute('title'))).toEqual(['Information', 'Alarm', 'Warnung']);
    expect(s.deps.notificationsRead).toHaveBeenCalledWith(['1', '2']);
    expect(s.deps.refreshUnread).toHaveBeenCalled();

    // Only the calendar notice opens something: smart home is not available, the notices are here already.
    const buttons = screen.getAllByRole('button');
    expect(buttons).toHaveLength(1);
    fireEvent.click(buttons[0]!);
    fireEvent.keyDown(buttons[0]!, { key: 'Enter' });
    fireEvent.keyDown(buttons[0]!, { key: ' ' });
    fireEvent.keyDown(buttons[0]!, { key: 'a' });
    expect(s.ctx.navigate).toHaveBeenCalledTimes(3);
    expect(s.ctx.navigate).toHaveBeenCalledWith('cal');

    // jsdom lays nothing out, so axe cannot compute colour contrast.
    const result = await axe.run(document.body, { rules: { 'color-contrast': { enabled: false } } });
    expect(result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => v.id)).toEqual([]);
    view.unmount();
  });

  it('without word from the frame about what can be opened, no row is clickable', async () => {
    const view = await show(setup(NOTICES, null));
    expect(screen.queryAllByRole('button')).toEqual([]);
    view.unmount();
  });

  it.each([
    ['empty list', [], 'Keine Meldungen. Hier landen Alarme und Hinweise aus dem Hub.'],
    ['failed first load', new Error('502'), 'Meldungen nicht abrufbarDer Verlauf konnte nicht geladen werden. Bitte später noch einmal versuchen.'],
  ] as const)('%s', async (_name, list, text) => {
    const view = await show(setup(list as NotificationRecord[] | Error));
    expect(view.container.querySelector('.meld-view')!.textContent).toBe(`Meldungen${text}`);
    view.unmount();
  });
});
