import { fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { RecordingConsentDialog } from './RecordingConsentDialog';

describe('RecordingConsentDialog', () => {
  it('starts only once the consent is ticked; Escape and a click beside it cancel', () => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    const { container } = render(<RecordingConsentDialog onConfirm={onConfirm} onCancel={onCancel} />);
    screen.getByRole('dialog', { name: 'Gespräch aufzeichnen' });
    const start = screen.getByRole('button', { name: 'Aufzeichnung starten' });
    expect(start).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Ich habe den Gesprächspartner über den Mitschnitt informiert und bestätige das hiermit.' }));
    fireEvent.click(start);
    expect(onConfirm).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.mouseDown(container.querySelector('.overlay')!);
    fireEvent.click(screen.getByRole('button', { name: 'Abbrechen' }));
    expect(onCancel).toHaveBeenCalledTimes(3);
  });
});
