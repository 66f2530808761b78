import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { expect, it, vi } from 'vitest';
import { RecordingNotice } from './RecordingNotice';

const RECORDED_HINT = /^Die Aufzeichnung bedarf der Einwilligung aller Gesprächsteilnehmer\./;
const NOT_RECORDED = 'Gesprächsaufzeichnung: läuft nicht dauerhaft mit.';

it.each<[string, unknown, string | RegExp]>([
  ['all, announced', { mode: 'all', announce: true }, 'Gesprächsaufzeichnung: Alle Gespräche werden aufgezeichnet. Die Anrufer werden per Ansage informiert.'],
  ['inbound', { mode: 'inbound' }, 'Gesprächsaufzeichnung: Eingehende Gespräche werden aufgezeichnet.'],
  ['outbound', { mode: 'outbound', announce: false }, 'Gesprächsaufzeichnung: Ausgehende Gespräche werden aufgezeichnet.'],
  ['another mode', { mode: 'none' }, NOT_RECORDED],
  ['an inherited name is no mode', { mode: 'constructor' }, NOT_RECORDED],
  ['a failed request', new Error('down'), NOT_RECORDED],
])('%s', async (_n, answer, text) => {
  const openPrivacy = vi.fn();
  const api = {
    recordingPolicy: vi.fn(async () => {
      if (answer instanceof Error) throw answer;
      return answer as never;
    }),
  };
  render(<RecordingNotice api={api} openPrivacy={openPrivacy} />);
  await waitFor(() => screen.getByText(text));
  expect(screen.queryByText(RECORDED_HINT) !== null).toBe(text !== NOT_RECORDED);
  screen.getByRole('heading', { name: 'Datenschutz in dieser Installation' });
  fireEvent.click(screen.getByRole('button', { name: 'Datenschutzerklärung' }));
  expect(openPrivacy).toHaveBeenCalled();
});
