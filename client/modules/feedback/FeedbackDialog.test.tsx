import { act, fireEvent, render, screen } from '@testing-library/preact';
import axe from 'axe-core';
import { describe, expect, it, vi } from 'vitest';
import type { FeedbackReport } from './api';
import { FeedbackDialog } from './FeedbackDialog';

const PICTURE = 'data:image/jpeg;base64,/9j/AAAA';
const settle = () => act(() => new Promise<void>((r) => setTimeout(r, 0)));

function show(picture: string | null = PICTURE, answer: () => Promise<{ ticket_nr?: number }> = async () => ({ ticket_nr: 12 })) {
  const feedback = vi.fn<(r: FeedbackReport) => Promise<{ ticket_nr?: number }>>(answer);
  const onClose = vi.fn();
  const place = () => ({ version: '0.27.0', view: 'full', nav: 'dash', url: 'http://x/', width: 1000, height: 700 });
  const view = render(<FeedbackDialog picture={picture} deps={{ feedback, place }} onClose={onClose} />);
  const send = () => screen.getByRole('button', { name: 'Absenden' });
  const title = () => screen.getByRole('textbox', { name: 'Kurz und knapp — worum geht es?' });
  return { view, feedback, onClose, send, title };
}

describe('FeedbackDialog', () => {
  it('"Absenden" waits for a title that is more than blanks; the title field has the focus', () => {
    const d = show();
    expect(document.activeElement).toBe(d.title());
    expect(d.send()).toHaveProperty('disabled', true);
    fireEvent.input(d.title(), { target: { value: '   ' } });
    expect(d.send()).toHaveProperty('disabled', true);
    fireEvent.input(d.title(), { target: { value: 'Liste hängt' } });
    expect(d.send()).toHaveProperty('disabled', false);
  });

  it('the types choose the title placeholder; the picture is shown with the box ticked; unticked it is sent as null', async () => {
    const d = show();
    expect(d.title().getAttribute('placeholder')).toBe('z.B. Anrufliste lädt nicht nach');
    fireEvent.click(screen.getByRole('button', { name: 'Wunsch' }));
    expect(d.title().getAttribute('placeholder')).toBe('z.B. Rufliste nach Gruppe filtern');
    expect(screen.getByRole('textbox', { name: 'Beschreibung (optional)' }).getAttribute('placeholder')).toBe('Was hast du gemacht, was ist passiert, was hättest du erwartet?');
    expect(screen.getByRole('img', { name: 'Screenshot des Fensters' }).getAttribute('src')).toBe(PICTURE);
    const box = screen.getByRole('checkbox', { name: 'Screenshot des Fensters anhängen' });
    expect(box).toHaveProperty('checked', true);
    fireEvent.click(box);
    fireEvent.input(d.title(), { target: { value: 'Filter' } });
    fireEvent.click(d.send());
    await settle();
    expect(d.feedback.mock.calls[0]![0]).toMatchObject({ typ: 'feature', titel: 'Filter', screenshot: null });
    expect(screen.getByRole('status').innerHTML).toBe('Danke! Deine Meldung ist als Ticket <strong>12</strong> angelegt.');
    fireEvent.click(screen.getByText('Schließen', { selector: '.dialog-primary' }));
    expect(d.onClose).toHaveBeenCalledTimes(1);
  });

  it('an answer without a ticket number thanks without one, and without saying "angelegt" twice', async () => {
    const d = show(PICTURE, async () => ({}));
    fireEvent.input(d.title(), { target: { value: 'Liste hängt' } });
    fireEvent.click(d.send());
    await settle();
    expect(screen.getByRole('status').textContent).toBe('Danke! Deine Meldung ist als Ticket angelegt.');
  });

  it('without a picture it says so; a failed send shows the reason and keeps the form, "Sende…" while it runs', async () => {
    let fail!: (e: Error) => void;
    const d = show(null, () => new Promise((_, reject) => (fail = reject)));
    expect(screen.getByText('Screenshot konnte nicht erstellt werden — die Meldung geht trotzdem raus.')).toBeTruthy();
    expect(screen.queryByRole('checkbox')).toBeNull();
    fireEvent.input(d.title(), { target: { value: 'Liste hängt' } });
    fireEvent.click(d.send());
    await settle();
    expect(screen.getByRole('button', { name: 'Sende…' })).toHaveProperty('disabled', true);
    fail(new Error(''));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Senden fehlgeschlagen');
    expect(d.title()).toHaveProperty('value', 'Liste hängt');
  });

  it('the microphone button dictates into the description; "hört zu …" while listening; closing stops it', async () => {
    let session!: { onStart?(): void; setValue(t: string): void; getValue(): string };
    const lib = { available: () => true, session: vi.fn((o: typeof session) => ((session = o), true)), stop: vi.fn() };
    const feedback = vi.fn();
    const place = () => ({ version: '0.27.0', view: 'full', nav: 'dash', url: 'http://x/', width: 1000, height: 700 });
    const view = render(<FeedbackDialog picture={null} deps={{ feedback, place, loadDictation: async () => lib }} onClose={() => undefined} />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Diktieren — statt tippen einfach sprechen' }));
    act(() => session.onStart!());
    act(() => session.setValue(`${session.getValue()}Hallo Welt`));
    expect(screen.getByRole('button', { name: 'Diktat beenden' }).getAttribute('title')).toBe('Diktat beenden');
    expect(screen.getByText('hört zu …')).toBeTruthy();
    expect(screen.getByRole('textbox', { name: 'Beschreibung (optional)' })).toHaveProperty('value', 'Hallo Welt');
    view.unmount();
    expect(lib.stop).toHaveBeenCalledTimes(1);
  });

  it('Escape, "×" and a click beside it close it; nothing serious for axe', async () => {
    const d = show();
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Schließen' }));
    fireEvent.mouseDown(d.view.container.querySelector('.overlay')!);
    expect(d.onClose).toHaveBeenCalledTimes(3);
    // jsdom lays nothing out, so axe cannot compute colour contrast.
    const found = await axe.run(d.view.container, { rules: { 'color-contrast': { enabled: false } } });
    expect(found.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => v.id)).toEqual([]);
  });
});
