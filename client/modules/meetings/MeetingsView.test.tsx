import { act, fireEvent, render, screen, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { presenceApi } from '../../core/presence/api';
import type { MeetingRecorderDeps } from './meeting-recorder';
import { MeetingsView } from './MeetingsView';
import { FakeMeetingsService } from './testing/fake-meetings-service';

const NOW = new Date(2026, 4, 4, 12, 0);
const at = (h: number, mi: number) => new Date(2026, 4, 4, h, mi).toISOString();

const settle = () => act(() => new Promise<void>((r) => setTimeout(r, 0)));

/** A browser whose microphone gives the test's bytes when stopped. */
function browser(bytes = 3): Partial<MeetingRecorderDeps> {
  const track = { stop: vi.fn() };
  return {
    shell: () => null,
    isNative: () => false,
    link: { subscribe: () => () => undefined },
    canRecord: () => true,
    getUserMedia: async () => ({ getTracks: () => [track] }),
    isTypeSupported: () => false,
    createMediaRecorder: () => {
      const rec = {
        ondataavailable: null as ((e: { data: Blob }) => void) | null,
        onstop: null as (() => void) | null,
        start() {},
        pause() {},
        resume() {},
        stop() {
          rec.ondataavailable?.({ data: new Blob([new Uint8Array(bytes)]) });
          rec.onstop?.();
        },
      };
      return rec;
    },
    now: () => NOW,
    guardLeave: () => () => undefined,
  };
}

async function show(svc = new FakeMeetingsService(), recorderDeps = browser()) {
  vi.spyOn(presenceApi, 'colleagues').mockResolvedValue([{ id: 1, ext: '11', name: 'Ben Kaiser' }]);
  const view = render(<MeetingsView api={svc.api} recorderDeps={recorderDeps} now={() => NOW} />);
  await settle();
  return { view, svc };
}

afterEach(() => vi.restoreAllMocks());

describe('meetings list', () => {
  it('shows each meeting with its day, length, status and tasks, and the retention note', async () => {
    const svc = new FakeMeetingsService();
    svc.add({ id: 1, titel: 'Jour fixe', started_at: at(9, 30), duration_sec: 1800, status: 'fertig', aufgaben: 2 });
    svc.add({ id: 2, titel: '', started_at: at(10, 0), duration_sec: 40, status: 'fehler' });
    await show(svc);
    const rows = within(screen.getByRole('list', { name: 'Besprechungen' })).getAllByRole('button');
    expect(rows.map((r) => r.textContent)).toEqual(['Jour fixeHeute 09:30 · 30 Min. · 2 Aufgaben', '⚠ Ohne TitelHeute 10:00 · 40 Sek. · Fehler']);
    screen.getByText('Aufnahmen bleiben nur so lange gespeichert, wie sie für das Protokoll gebraucht werden.');
  });

  it('says when nothing was recorded yet, and when the company lacks the module', async () => {
    const { view } = await show();
    screen.getByText('Noch keine Besprechung aufgenommen.');
    view.unmount();
    const svc = new FakeMeetingsService();
    svc.listStatus = 403;
    await show(svc);
    screen.getByRole('heading', { name: 'Besprechungen nicht verfügbar' });
    screen.getByText('Der Bereich „Besprechungen" ist für diese Firma nicht freigeschaltet.');
  });
});

describe('recording in the browser', () => {
  it('starts only after the consent box, records with the chosen participants, uploads and opens the meeting', async () => {
    const { svc } = await show();
    fireEvent.click(screen.getByRole('button', { name: 'Aufnahme starten' }));
    const dialog = screen.getByRole('dialog', { name: 'Besprechung aufnehmen' });
    const start = within(dialog).getByRole('button', { name: 'Aufnahme starten' });
    expect(start).toHaveProperty('disabled', true);
    const field = within(dialog).getByLabelText('Name suchen oder eintippen');
    fireEvent.input(field, { target: { value: 'Frau Okafor' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    within(dialog).getByRole('button', { name: 'Frau Okafor entfernen' });
    fireEvent.click(within(dialog).getByRole('checkbox'));
    fireEvent.click(start);
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    screen.getByText('Aufnahme läuft');
    fireEvent.click(screen.getByRole('button', { name: 'Pause' }));
    await settle();
    screen.getByText('Angehalten');
    screen.getByText('Es wird nichts aufgenommen.');
    fireEvent.click(screen.getByRole('button', { name: 'Weiter' }));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Stopp' }));
    await settle();
    await settle();
    expect(svc.uploads).toEqual([{ id: 100, size: 3, name: 'besprechung.webm' }]);
    expect(svc.meetings[0]).toMatchObject({ titel: 'Besprechung 4. Mai, 12:00', teilnehmer: [{ name: 'Frau Okafor' }] });
    screen.getByRole('heading', { name: 'Besprechung 4. Mai, 12:00' });
    screen.getByText('Die Aufnahme wird gerade mitgeschrieben. Das dauert je nach Länge ein paar Minuten.');
  });

  it('refuses a recording over 32 MB', async () => {
    const { svc } = await show(new FakeMeetingsService(), browser(33_554_433));
    fireEvent.click(screen.getByRole('button', { name: 'Aufnahme starten' }));
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Aufnahme starten' }));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Stopp' }));
    await settle();
    screen.getByText('Die Aufnahme ist zu groß (mehr als 32 MB). Bitte in kürzeren Abschnitten aufnehmen.');
    expect(svc.meetings).toEqual([]);
  });
});

describe('a finished meeting', () => {
  function finished() {
    const svc = new FakeMeetingsService();
    svc.add({
      id: 7, titel: 'Jour fixe', started_at: at(9, 30), duration_sec: 1800, status: 'fertig', summary: 'Budget steht.',
      transcript: '[00:05] Sprecher 1: Hallo zusammen\nKurze Pause\n[01:02:03] Sprecher 2: Tschüss',
      speakers: [{ label: 'Sprecher 1', name: 'Anna' }],
      teilnehmer: [{ id: 1, name: 'Anna' }, { id: 2, name: 'Ben' }],
      einwilligungen: [{ name: 'anna ', art: 'elektronisch', text_version: '2026-01' }],
      action_items: [{ title: 'Angebot senden', owner: 'Ben', due: new Date(2026, 4, 8).toISOString() }, { title: 'Raum buchen' }, { title: 'Budget prüfen' }],
      ai_meta: { beschluesse: ['Budget freigegeben'], termine: [{ title: 'Review', start: at(15, 0), location: 'Raum 2' }], uebernommen: { items: ['Raum buchen'] } },
    });
    return svc;
  }

  it('shows protocol, decisions, dates, participants with consent, tasks and the named transcript', async () => {
    const { svc } = await show(finished());
    fireEvent.click(screen.getByRole('button', { name: /Jour fixe/ }));
    // no title is made up while the meeting loads
    expect(screen.queryByRole('heading', { level: 2 })).toBeNull();
    await settle();
    screen.getByRole('heading', { name: 'Jour fixe' });
    screen.getByText('Budget steht.');
    screen.getByText('Budget freigegeben');
    screen.getByText('Review · Heute 15:00 · Raum 2');
    screen.getByText('Selbst bestätigt · Fassung 2026-01');
    screen.getByText('Kein Nachweis');
    screen.getByRole('heading', { name: 'Aufgaben · 3' });
    screen.getByText('Ben · bis 08.05.2026', { exact: false });
    expect(screen.getAllByText('✓ übernommen')).toHaveLength(1);

    fireEvent.click(screen.getAllByRole('button', { name: 'In meine Aufgaben' })[0]!);
    await settle();
    expect(svc.postkorb).toEqual([{ id: 7, index: 0 }]);
    expect(screen.getAllByText('✓ übernommen')).toHaveLength(2);
    expect(screen.queryByRole('button', { name: 'Alle übernehmen' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'In den Kalender' }));
    await settle();
    expect(svc.calendar).toEqual([{ id: 7, index: 0 }]);
    screen.getByText('✓ eingetragen');

    fireEvent.click(screen.getByRole('button', { name: 'Transkript anzeigen' }));
    const lines = screen.getAllByRole('listitem').filter((li) => li.closest('.meet-transcript'));
    expect(lines.map((l) => l.textContent)).toEqual(['00:05 Anna Hallo zusammen', 'Kurze Pause', '01:02:03 Sprecher 2 Tschüss']);
  });

  it('renames a speaker, and deletes after asking', async () => {
    const { svc } = await show(finished());
    fireEvent.click(screen.getByRole('button', { name: /Jour fixe/ }));
    await settle();
    expect(screen.queryByRole('button', { name: 'Speichern' })).toBeNull();
    fireEvent.input(screen.getByLabelText('Sprecher 2'), { target: { value: '  Ben ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Speichern' }));
    await settle();
    expect(svc.meetings[0]!.speakers).toEqual([{ label: 'Sprecher 1', name: 'Anna' }, { label: 'Sprecher 2', name: 'Ben' }]);

    fireEvent.click(screen.getByRole('button', { name: 'Löschen' }));
    const confirm = screen.getByRole('alertdialog', { name: 'Besprechung löschen?' });
    fireEvent.click(within(confirm).getByRole('button', { name: 'Löschen' }));
    await settle();
    expect(svc.meetings).toEqual([]);
    screen.getByText('Noch keine Besprechung aufgenommen.');
  });

  it('notes an oral consent and adds a participant in the consent dialog', async () => {
    const { svc } = await show(finished());
    fireEvent.click(screen.getByRole('button', { name: /Jour fixe/ }));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Einwilligungen' }));
    await settle();
    const dialog = screen.getByRole('dialog', { name: 'Einwilligungen' });
    within(dialog).getByRole('img', { name: 'QR-Code zur Einwilligungsseite' });
    within(dialog).getByText('Stand · Fassung 2026-01');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Mündlich' }));
    await settle();
    within(dialog).getByText('Mündlich, zu Protokoll genommen', { exact: false });
    const field = within(dialog).getByLabelText('Name suchen oder eintippen');
    fireEvent.input(field, { target: { value: 'Carla' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '„Carla" aufnehmen' }));
    fireEvent.click(within(dialog).getByRole('button', { name: '1 übernehmen' }));
    await settle();
    expect(svc.meetings[0]!.teilnehmer!.map((p) => p.name)).toEqual(['Anna', 'Ben', 'Carla']);
    within(dialog).getByText('Carla');
  });
});
