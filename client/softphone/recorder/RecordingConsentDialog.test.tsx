import { fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { RecordingConsentDialog } from './RecordingConsentDialog';
import { RecordButton, RecordingConsent } from './RecordingControls';
import { createRecordingControl } from './recording-control';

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

describe('record button', () => {
  it('opens the consent, shows "Stopp" while recording and stops on the second press', () => {
    const recorder = { start: vi.fn(() => true), stop: vi.fn(() => null) };
    const control = createRecordingControl({
      recorder,
      getCallTracks: () => ({ localTrack: {} as MediaStreamTrack, remoteTrack: null }),
      direction: () => 'out',
      number: () => '1',
      seconds: () => 0,
      onRecorded: vi.fn(),
    });
    render(
      <>
        <RecordButton control={control} />
        <RecordingConsent control={control} />
      </>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Aufnahme' }));
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(screen.getByRole('button', { name: 'Aufzeichnung starten' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Stopp', pressed: true }));
    expect(recorder.stop).toHaveBeenCalledTimes(1);
    screen.getByRole('button', { name: 'Aufnahme', pressed: false });
  });
});
