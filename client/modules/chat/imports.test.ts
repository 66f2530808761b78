import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import { importEvent, importVcard, type ImportDeps } from './imports';

function deps(answers: Record<string, unknown>, calendar: () => Promise<unknown> = async () => ({})) {
  return {
    chatRpc: vi.fn(async (action: string) => {
      const a = answers[action];
      if (a instanceof Error) throw a;
      return { data: a };
    }) as ImportDeps['chatRpc'],
    createCalendarEvent: vi.fn(calendar),
    alert: vi.fn(),
  };
}

const EVENT = { title: 'Aufmaß', start: '2026-12-18 09:00:00', end: '2026-12-18 10:00:00', location: 'Lager', description: '', url: 'https://x.test' };

describe('imports from attachments', () => {
  it('a contact card answers its results; a failure alerts with the body message', async () => {
    const ok = deps({ wa_web_import_vcard: { results: [{ name: 'Anna', status: 'neu' }] } });
    expect(await importVcard(ok, 5)).toEqual([{ name: 'Anna', status: 'neu' }]);
    expect(ok.chatRpc).toHaveBeenCalledWith('wa_web_import_vcard', { message_id: 5 });

    const bad = deps({ wa_web_import_vcard: new ApiError('Bad', 400, { message: 'Keine Karte' }) });
    expect(await importVcard(bad, 5)).toBeNull();
    expect(bad.alert).toHaveBeenCalledWith('Übernehmen fehlgeschlagen: Keine Karte');
  });

  it('an event goes into the calendar with its fields and is confirmed with date and time', async () => {
    const d = deps({ wa_web_event: EVENT });
    await importEvent(d, 9);
    expect(d.createCalendarEvent).toHaveBeenCalledWith({ title: 'Aufmaß', start: EVENT.start, end: EVENT.end, description: '', location: 'Lager', url: 'https://x.test' });
    expect(d.alert).toHaveBeenCalledWith('„Aufmaß" (18.12.2026, 09:00) in den Kalender übernommen.');
  });

  it.each([
    [new ApiError('Forbidden', 403, { error: 'module_not_enabled' }), 'Kalender-Übernahme fehlgeschlagen: Für diese Firma ist das Kalender-Modul nicht freigeschaltet.'],
    [new ApiError('Bad', 400, { message: 'Start fehlt' }), 'Kalender-Übernahme fehlgeschlagen: Start fehlt'],
  ])('a refused calendar import says why (%#)', async (error, text) => {
    const d = deps({ wa_web_event: EVENT }, async () => Promise.reject(error));
    await importEvent(d, 9);
    expect(d.alert).toHaveBeenCalledWith(text);
  });
});
