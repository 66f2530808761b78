import { fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import type { OwnStatus } from '../../core/presence/texts';
import { createStore } from '../../core/store';
import { StatusPicker, type StatusPickerProps } from './StatusPicker';

function setup(variant?: StatusPickerProps['variant'], start: OwnStatus = 'busy') {
  const status = createStore<OwnStatus>(start);
  const onChoose = vi.fn((s: OwnStatus) => status.set(s));
  render(
    <div>
      <p>daneben</p>
      <StatusPicker status={status} onChoose={onChoose} {...(variant ? { variant } : {})} />
    </div>,
  );
  return { status, onChoose, pill: () => screen.getByRole('button', { expanded: false }) as HTMLButtonElement };
}

const menu = () => screen.queryByRole('menu');

describe('StatusPicker', () => {
  it.each([
    ['pill', 'Status ändern'],
    ['mobile', 'Verfügbarkeit ändern'],
    ['full', 'Status ändern'],
  ] as const)('the %s button is titled "%s" and shows the status with its dot', (variant, title) => {
    const t = setup(variant);
    expect(t.pill().title).toBe(title);
    expect(t.pill().textContent).toBe('Beschäftigt');
    expect(t.pill().querySelector('.pres-ring')).toBeTruthy();
  });

  it('lists the four choices with the current one checked and focused, and a choice closes the menu', () => {
    const t = setup();
    fireEvent.click(t.pill());
    const items = screen.getAllByRole('menuitemradio');
    expect(items.map((i) => [i.textContent, i.getAttribute('aria-checked')])).toEqual([
      ['Verfügbar', 'false'],
      ['Beschäftigt✓', 'true'],
      ['AbwesendAutomatisch bei Inaktivität.', 'false'],
      ['Feierabend', 'false'],
    ]);
    expect(document.activeElement).toBe(items[1]);
    fireEvent.click(items[3]!);
    expect(t.onChoose).toHaveBeenCalledWith('offline');
    expect(menu()).toBeNull();
    expect(t.pill().textContent).toBe('Feierabend');
    expect(document.activeElement).toBe(t.pill());
  });

  it('moves with the arrow keys and closes with Escape or a click beside it', () => {
    const t = setup(undefined, 'offline');
    fireEvent.click(t.pill());
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    expect(document.activeElement?.textContent).toBe('Verfügbar');
    fireEvent.keyDown(window, { key: 'ArrowUp' });
    fireEvent.keyDown(window, { key: 'ArrowUp' });
    expect(document.activeElement?.textContent).toMatch(/^Abwesend/);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(t.pill());
    fireEvent.click(t.pill());
    fireEvent.mouseDown(screen.getByText('daneben'));
    expect(menu()).toBeNull();
    expect(t.onChoose).not.toHaveBeenCalled();
  });

  it('follows a status that changes by itself', () => {
    const t = setup();
    t.status.set('away');
    return Promise.resolve().then(() => expect(screen.getByRole('button').textContent).toBe('Abwesend'));
  });
});
