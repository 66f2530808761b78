import { fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { NumberChoiceDialog } from './NumberChoiceDialog';

const choices = [
  { label: 'Zentrale', number: '0681 123-0', e164: '+49681123' },
  { label: 'mobile', number: '', e164: '+49170555' },
];

describe('NumberChoiceDialog', () => {
  it('titles with the name, lists each number with its label, and hands back the choice', () => {
    const onChoose = vi.fn();
    render(<NumberChoiceDialog name="Anna Becker" choices={choices} onChoose={onChoose} onCancel={() => undefined} />);
    expect(screen.getByRole('dialog', { name: 'Anna Becker' })).toBeTruthy();
    const mobile = screen.getByRole('button', { name: 'Mobil +49170555' });
    expect(screen.getByRole('button', { name: 'Zentrale 0681 123-0' })).toBeTruthy();
    fireEvent.click(mobile);
    expect(onChoose).toHaveBeenCalledWith(choices[1]);
  });

  it.each([
    ['"Abbrechen"', () => fireEvent.click(screen.getByRole('button', { name: 'Abbrechen' }))],
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
    ['a click outside', () => fireEvent.mouseDown(screen.getByRole('dialog').parentElement!)],
  ])('%s cancels', (_, act) => {
    const onCancel = vi.fn();
    const onChoose = vi.fn();
    render(<NumberChoiceDialog name=" " choices={choices} onChoose={onChoose} onCancel={onCancel} />);
    expect(screen.getByRole('dialog', { name: 'Rufnummer wählen' })).toBeTruthy();
    act();
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onChoose).not.toHaveBeenCalled();
  });
});
