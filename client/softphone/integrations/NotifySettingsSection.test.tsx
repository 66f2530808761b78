import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import type { NotificationFacility } from './call-notify';
import { NotificationsPointer, NotifySettingsSection } from './NotifySettingsSection';

const KEY = 'tavrin:notifyCalls';

function facility(permission: string, answer = 'default'): () => NotificationFacility {
  const f = { permission, requestPermission: async () => answer };
  return () => f as unknown as NotificationFacility;
}

const box = () => screen.getByRole('checkbox', { name: 'Anrufe als Systemhinweis melden' }) as HTMLInputElement;

describe('"Hinweis bei eingehenden Anrufen"', () => {
  it('shows its text and the stored state', () => {
    localStorage.setItem(KEY, 'on');
    render(<NotifySettingsSection notifications={facility('granted')} />);
    expect(screen.getByRole('heading').textContent).toBe('Hinweis bei eingehenden Anrufen');
    expect(
      screen.getByText(
        'Zeigt „wer ruft an" als Systemhinweis — auch wenn das Fenster im Hintergrund liegt oder das Tavrin im Infobereich wartet.',
      ),
    ).toBeTruthy();
    expect(box().checked).toBe(true);
  });

  it('switching on with permission stores "on"; switching off stores "off"', async () => {
    render(<NotifySettingsSection notifications={facility('default', 'granted')} />);
    expect(box().checked).toBe(false);
    fireEvent.click(box());
    await waitFor(() => expect(localStorage.getItem(KEY)).toBe('on'));
    expect(box().checked).toBe(true);
    fireEvent.click(box());
    expect(localStorage.getItem(KEY)).toBe('off');
    expect(box().checked).toBe(false);
  });

  it.each([
    [
      'denied',
      facility('denied'),
      'Systemhinweise sind für das Tavrin blockiert. In Windows unter Einstellungen → System → Benachrichtigungen für „Orvo Tavrin" erlauben, danach hier erneut einschalten.',
    ],
    ['dismissed', facility('default', 'default'), 'Die Nachfrage wurde weggeklickt. Bitte noch einmal einschalten und „Zulassen" wählen.'],
    [
      'unsupported',
      () => null,
      'Diese Version der Desktop-App kann noch keine Systemhinweise anzeigen — das kommt mit dem nächsten Update. Bei einem Anruf holt sie das Fenster aber schon jetzt nach vorne.',
    ],
  ])('without permission (%s) the switch stays off with its warning, which switching off clears', async (_n, source, warning) => {
    localStorage.setItem(KEY, 'on'); // stored earlier, permission withdrawn since
    render(<NotifySettingsSection notifications={source} />);
    fireEvent.click(box()); // off
    fireEvent.click(box()); // on again
    expect((await screen.findByRole('alert')).textContent).toBe(warning);
    expect(box().checked).toBe(false);
    expect(localStorage.getItem(KEY)).toBe('off');
  });

  it('allowed after a warning: ticking again switches on and the warning goes', async () => {
    const f = { permission: 'default', requestPermission: async () => 'default' };
    render(<NotifySettingsSection notifications={() => f as unknown as NotificationFacility} />);
    fireEvent.click(box());
    await screen.findByRole('alert');
    f.permission = 'granted';
    fireEvent.click(box());
    await waitFor(() => expect(box().checked).toBe(true));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(localStorage.getItem(KEY)).toBe('on');
  });
});

describe('"Mitteilungen" pointer', () => {
  it('reads the exact text and opens "Einrichtung" from the word', () => {
    const open = vi.fn();
    const { container } = render(<NotificationsPointer onOpenEinrichtung={open} />);
    expect(container.textContent).toBe(
      'Der Systemhinweis bei eingehenden Anrufen steht unter Einrichtung — dort, wo man ihn beim Einrichten des Arbeitsplatzes braucht.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Einrichtung' }));
    expect(open).toHaveBeenCalledTimes(1);
  });
});
