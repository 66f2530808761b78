import { fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { DoorShotViewer } from './DoorShotViewer';

describe('DoorShotViewer', () => {
  it('steps round-robin with buttons and arrow keys; Escape closes', () => {
    const onClose = vi.fn();
    render(<DoorShotViewer interactionId={9} count={3} title="Haustür · Heute, 10:02" onClose={onClose} />);
    screen.getByRole('dialog', { name: 'Haustür · Heute, 10:02' });
    const shot = () => [screen.getByRole('img').getAttribute('alt'), screen.getByRole('img').getAttribute('src'), screen.getByText(/\d \/ 3/).textContent];
    expect(shot()).toEqual(['Klingelbild 1', '/api/interactions/9/doorshot/1', '1 / 3']);
    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    expect(shot()).toEqual(['Klingelbild 3', '/api/interactions/9/doorshot/3', '3 / 3']);
    fireEvent.click(screen.getByRole('button', { name: 'Nächstes Bild' }));
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(shot()[2]).toBe('2 / 3');
    fireEvent.click(screen.getByRole('button', { name: 'Vorheriges Bild' }));
    expect(shot()[2]).toBe('1 / 3');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('a single picture has no stepping', () => {
    render(<DoorShotViewer interactionId={9} count={1} title="Türruf · Heute, 10:02" onClose={() => undefined} />);
    expect(screen.queryByRole('button', { name: 'Nächstes Bild' })).toBeNull();
  });
});
