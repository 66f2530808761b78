import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../../core/api';
import type { ContactRecord } from '../api';
import { ASSIGN_DELAY_MS, ContactSheetModel, conflictOf, createdText, type SheetOpen } from './contact-sheet-model';
import { fakeService } from './testing/fake-sheet-service';
import { SHEET_TEXTS as T } from './texts';

function sheet(service: ReturnType<typeof fakeService>, open: SheetOpen, confirm: (q: string) => boolean = () => true) {
  const reloadContacts = vi.fn(async () => undefined);
  const ask = vi.fn(confirm);
  const model = new ContactSheetModel({ api: service.api, reloadContacts, confirm: ask }, open);
  return { model, reloadContacts, confirm: ask, get s() { return model.state.get(); } };
}

const ANNA: ContactRecord = {
  id: 5,
  rev: 3,
  display_name: 'Anna Schmidt',
  first_name: 'Anna',
  last_name: 'Schmidt',
  organization_name: 'ACME',
  phones: [{ label: 'mobile', number_raw: '0170 1', number_e164: '+491701', is_primary: true }],
};

afterEach(() => {
  vi.useRealTimers();
});

describe('opening', () => {
  it('loads contact, calls and dossier at the same time; no call history yet is an empty list', async () => {
    const svc = fakeService([ANNA]);
    let release: () => void = () => undefined;
    svc.api.contact.mockImplementationOnce(async (id) => {
      await new Promise<void>((r) => (release = r));
      return { contact: { ...ANNA, id } };
    });
    const t = sheet(svc, { id: 5 });
    expect(t.s).toMatchObject({ mode: 'view', loading: true });
    const done = t.model.start();
    await Promise.resolve();
    expect(svc.api.interactions).toHaveBeenCalledWith({ contact_id: 5, limit: 200 });
    expect(svc.api.contactAkte).toHaveBeenCalledWith(5, undefined);
    release();
    await done;
    expect(t.s).toMatchObject({ loading: false, rev: 3, interactions: [], error: null, nameByHand: false });
    expect(t.s.form).toMatchObject({ display_name: 'Anna Schmidt', phones: [{ label: 'mobile', value: '+491701' }] });
    expect(t.s.block).toEqual({ number: '+491701', blocked: false, entryId: null });
  });

  it.each([
    [new ApiError('Kein Zugriff', 403), 'Kein Zugriff'],
    [new Error(''), T.loadFailed],
  ])('a failed load shows %s', async (err, text) => {
    const svc = fakeService([ANNA]);
    svc.api.contact.mockRejectedValueOnce(err);
    const t = sheet(svc, { id: 5, edit: true });
    await t.model.start();
    expect(t.s).toMatchObject({ mode: 'edit', error: text, rev: null });
  });

  it('a hand-written display name is left alone when the names change', async () => {
    const t = sheet(fakeService([{ ...ANNA, display_name: 'Frau Dr. Schmidt' }]), { id: 5, edit: true });
    await t.model.start();
    t.model.setField('first_name', 'Annette');
    expect(t.s.form.display_name).toBe('Frau Dr. Schmidt');
  });
});

describe('saving against the loaded revision', () => {
  it('two pages edit the same contact: the second sees the conflict, keeps its input and then overwrites on purpose', async () => {
    const svc = fakeService([ANNA]);
    const first = sheet(svc, { id: 5, edit: true });
    const second = sheet(svc, { id: 5, edit: true });
    await Promise.all([first.model.start(), second.model.start()]);

    first.model.setField('job_title', 'Einkauf');
    await first.model.save();
    expect(first.s).toMatchObject({ mode: 'view', conflict: false, rev: 4 });
    expect(first.reloadContacts).toHaveBeenCalledTimes(1);

    second.model.setField('job_title', 'Vertrieb');
    await second.model.save();
    expect(second.s).toMatchObject({ mode: 'edit', conflict: true, rev: 4, error: null });
    expect(second.s.form.job_title).toBe('Vertrieb');
    expect(svc.stored.get(5)!.job_title).toBe('Einkauf');

    second.model.keepInput();
    expect(second.s.conflict).toBe(false);
    await second.model.save();
    expect(svc.api.patchContact).toHaveBeenLastCalledWith(5, expect.objectContaining({ job_title: 'Vertrieb' }), 4);
    expect(second.s).toMatchObject({ mode: 'view', conflict: false, rev: 5 });
    expect(svc.stored.get(5)!.job_title).toBe('Vertrieb');
  });

  it('"Aktuellen Stand laden" drops the input and shows the other change', async () => {
    const svc = fakeService([ANNA]);
    const t = sheet(svc, { id: 5, edit: true });
    await t.model.start();
    svc.stored.set(5, { ...ANNA, job_title: 'Einkauf', rev: 9 });
    t.model.setField('job_title', 'Vertrieb');
    await t.model.save();
    expect(t.s.conflict).toBe(true);
    await t.model.reloadCurrent();
    expect(t.s).toMatchObject({ mode: 'view', conflict: false, rev: 9, form: { job_title: 'Einkauf' } });
  });

  it.each([
    [new ApiError('rev_conflict', 412, { current_rev: '12' }), { currentRev: 12 }],
    [new ApiError('x', 409, {}), { currentRev: null }],
    [new ApiError('x', 500, { current_rev: 3 }), null],
    [new Error('offline'), null],
  ])('conflict of %s', (err, expected) => {
    expect(conflictOf(err)).toEqual(expected);
  });

  it('without a loaded revision nothing is sent', async () => {
    const svc = fakeService([ANNA]);
    svc.api.contact.mockResolvedValueOnce({ contact: { ...ANNA, rev: undefined } });
    const t = sheet(svc, { id: 5, edit: true });
    await t.model.start();
    await t.model.save();
    expect(t.s.error).toBe(T.notLoaded);
    expect(svc.api.patchContact).not.toHaveBeenCalled();
  });

  it('a save runs once however often it is asked for, and other errors read as such', async () => {
    const svc = fakeService([ANNA]);
    const t = sheet(svc, { id: 5, edit: true });
    await t.model.start();
    let fail: (e: unknown) => void = () => undefined;
    svc.api.patchContact.mockImplementationOnce(() => new Promise((_r, j) => (fail = j)));
    const a = t.model.save();
    void t.model.save();
    await t.model.save();
    expect(t.s.busy).toBe('save');
    expect(svc.api.patchContact).toHaveBeenCalledTimes(1);
    fail(new Error(''));
    await a;
    expect(t.s).toMatchObject({ busy: null, error: T.saveFailed, mode: 'edit', conflict: false });
  });

  it('"Abbrechen" restores the stored values', async () => {
    const t = sheet(fakeService([ANNA]), { id: 5, edit: true });
    await t.model.start();
    t.model.setField('last_name', 'Meier');
    t.model.addEmail('work');
    t.model.cancel();
    expect(t.s.mode).toBe('view');
    expect(t.s.form).toMatchObject({ last_name: 'Schmidt', display_name: 'Anna Schmidt', emails: [] });
  });
});

describe('creating', () => {
  it('refuses a contact without any name', async () => {
    const svc = fakeService();
    const t = sheet(svc, { phone: '0681 1234567', name: 'Unbekannt' });
    expect(t.s.mode).toBe('create');
    await t.model.create();
    expect(t.s.error).toBe(T.nameMissing);
    expect(svc.api.createContact).not.toHaveBeenCalled();
  });

  it.each([
    [0, 'Kontakt angelegt.'],
    [1, 'Kontakt angelegt — 1 frühere Anruf wurde rückwirkend zugeordnet.'],
    [3, 'Kontakt angelegt — 3 frühere Anrufe wurden rückwirkend zugeordnet.'],
  ])('with %i linked calls reads "%s"', (n, text) => {
    expect(createdText(n)).toBe(text);
  });

  it('creates from an unknown number, then shows the new contact', async () => {
    const svc = fakeService();
    svc.api.createContact.mockImplementationOnce(async (body) => {
      svc.stored.set(100, { ...(body as unknown as ContactRecord), id: 100, rev: 1 });
      return { id: 100, created: true, linked_interactions: 2 };
    });
    const t = sheet(svc, { phone: '0681 1234567', name: 'Müller Bau GmbH' });
    await t.model.start();
    await t.model.create();
    expect(svc.api.createContact).toHaveBeenCalledWith(
      expect.objectContaining({
        contact_type: 'organization',
        organization_name: 'Müller Bau GmbH',
        display_name: 'Müller Bau GmbH',
        origin_source: 'tavrin',
        phones: [{ label: 'work', raw: '0681 1234567', number_raw: '0681 1234567', is_primary: true }],
      }),
    );
    expect(t.s).toMatchObject({ mode: 'view', id: 100, rev: 1, notice: 'Kontakt angelegt — 2 frühere Anrufe wurden rückwirkend zugeordnet.' });
    expect(t.reloadContacts).toHaveBeenCalled();
  });

  it('a create the service joined into an existing contact opens it for editing with the typed values on top', async () => {
    const svc = fakeService([{ ...ANNA, notes: 'Stammkunde', relationship_type: 'customer' }]);
    svc.api.createContact.mockResolvedValueOnce({ id: 5, created: false });
    const t = sheet(svc, { phone: '0170 1', name: 'Anna Schmidt' });
    t.model.setField('job_title', 'Leitung');
    t.model.setField('notes', 'ruft oft an');
    await t.model.create();
    expect(t.s).toMatchObject({ mode: 'edit', id: 5, rev: 3, notice: T.merged });
    expect(t.s.form).toMatchObject({
      organization_name: 'ACME',
      job_title: 'Leitung',
      relationship_type: 'customer',
      notes: 'Stammkunde\nruft oft an',
    });
    await t.model.save();
    expect(svc.stored.get(5)).toMatchObject({ job_title: 'Leitung', notes: 'Stammkunde\nruft oft an', rev: 4 });
  });

  it.each([
    [new ApiError('E-Mail ungültig', 400), 'E-Mail ungültig'],
    [new Error(''), T.createFailed],
  ])('a failed create shows %s and stays in create mode', async (err, text) => {
    const svc = fakeService();
    svc.api.createContact.mockRejectedValueOnce(err);
    const t = sheet(svc, { phone: '0681 1', name: 'Anna' });
    await t.model.create();
    expect(t.s).toMatchObject({ mode: 'create', busy: null, error: text });
  });
});

describe('assigning the number to an existing contact', () => {
  it('searches 300 ms after the last key stroke, only from two characters on', async () => {
    vi.useFakeTimers();
    const svc = fakeService([ANNA]);
    const t = sheet(svc, { phone: '0681 999' });
    t.model.setAssignText('A');
    await vi.advanceTimersByTimeAsync(ASSIGN_DELAY_MS + 50);
    expect(svc.api.contactSearch).not.toHaveBeenCalled();
    t.model.setAssignText('An');
    await vi.advanceTimersByTimeAsync(ASSIGN_DELAY_MS - 50);
    t.model.setAssignText('Ann');
    await vi.advanceTimersByTimeAsync(ASSIGN_DELAY_MS - 1);
    expect(svc.api.contactSearch).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(svc.api.contactSearch).toHaveBeenCalledExactlyOnceWith('Ann');
    expect(t.s.assign.hits?.map((c) => c.id)).toEqual([5]);
    t.model.setAssignText('X');
    expect(t.s.assign.hits).toBeNull();
  });

  it('adds the number to the chosen contact with its revision and shows it', async () => {
    const svc = fakeService([ANNA]);
    const t = sheet(svc, { phone: '0681 999', name: 'Unbekannt' });
    await t.model.assignTo(5);
    expect(svc.api.patchContact).toHaveBeenCalledWith(
      5,
      {
        phones: [
          { label: 'mobile', raw: '0170 1', number_raw: '0170 1', is_primary: true },
          { label: 'work', raw: '0681 999', number_raw: '0681 999', is_primary: false },
        ],
      },
      3,
    );
    expect(t.s).toMatchObject({ mode: 'view', id: 5, rev: 4, busy: null });
    expect(t.reloadContacts).toHaveBeenCalled();
  });

  it.each([
    ['a contact without revision', (svc: ReturnType<typeof fakeService>) => svc.api.contact.mockResolvedValueOnce({ contact: { id: 5 } }), T.loadFailed],
    ['a refused change', (svc: ReturnType<typeof fakeService>) => svc.api.patchContact.mockRejectedValueOnce(new Error('')), T.assignFailed],
  ])('%s is not assigned', async (_what, arrange, text) => {
    const svc = fakeService([ANNA]);
    arrange(svc);
    const t = sheet(svc, { phone: '0681 999' });
    await t.model.assignTo(5);
    expect(t.s).toMatchObject({ mode: 'create', id: null, error: text, busy: null });
  });
});

describe('photo', () => {
  it('an upload takes over the new revision and keeps the input; the store reloads', async () => {
    const svc = fakeService([ANNA]);
    const t = sheet(svc, { id: 5, edit: true });
    await t.model.start();
    t.model.setField('job_title', 'Einkauf');
    await t.model.uploadPhoto(new Blob(['x'], { type: 'image/png' }));
    expect(t.s).toMatchObject({ rev: 4, record: { photo_url: '/api/contacts/5/photo' }, form: { job_title: 'Einkauf' } });
    expect(t.reloadContacts).toHaveBeenCalledTimes(1);
    await t.model.save();
    expect(t.s).toMatchObject({ conflict: false, mode: 'view' });
    await t.model.edit();
    await t.model.removePhoto();
    expect(t.s.record?.photo_url).toBeUndefined();
  });

  it.each([
    ['upload', (m: ContactSheetModel) => m.uploadPhoto(new Blob(['<html>'])), 'contactPhotoUpload' as const, T.photoUploadFailed],
    ['removal', (m: ContactSheetModel) => m.removePhoto(), 'contactPhotoDelete' as const, T.photoDeleteFailed],
  ])('a failed %s reads its text, or the service\'s message', async (_what, act, op, text) => {
    const svc = fakeService([ANNA]);
    const t = sheet(svc, { id: 5, edit: true });
    await t.model.start();
    svc.api[op].mockRejectedValueOnce(new Error(''));
    await act(t.model);
    expect(t.s.error).toBe(text);
    svc.api[op].mockRejectedValueOnce(new ApiError('Nur JPEG, PNG oder WebP', 415));
    await act(t.model);
    expect(t.s.error).toBe('Nur JPEG, PNG oder WebP');
  });
});

describe('block list', () => {
  it('blocking asks first and labels the entry with the name; unblocking asks nothing', async () => {
    const svc = fakeService([ANNA]);
    const t = sheet(svc, { id: 5 });
    await t.model.start();
    await t.model.toggleBlock();
    expect(t.confirm).toHaveBeenCalledWith(
      '+491701 für die ganze Firma sperren?\n\nDie Telefonanlage nimmt Anrufe von dieser Nummer dann gar nicht mehr an — der Anrufer hört das Besetztzeichen.',
    );
    expect(svc.api.blocklistAdd).toHaveBeenCalledWith('+491701', 'Anna Schmidt');
    expect(t.s.block).toEqual({ number: '+491701', blocked: true, entryId: 7 });
    await t.model.toggleBlock();
    expect(t.confirm).toHaveBeenCalledTimes(1);
    expect(svc.api.blocklistRemove).toHaveBeenCalledWith(7);
    expect(t.s.block?.blocked).toBe(false);
  });

  it('a declined question sends nothing; a name that is the number gives no label', async () => {
    const svc = fakeService();
    const t = sheet(svc, { phone: '0681 555', name: '0681 555' }, () => false);
    await t.model.start();
    await t.model.toggleBlock();
    expect(svc.api.blocklistAdd).not.toHaveBeenCalled();
    t.confirm.mockReturnValue(true);
    await t.model.toggleBlock();
    expect(svc.api.blocklistAdd).toHaveBeenCalledWith('0681 555', undefined);
  });

  it('a failed check hides the button; a failed change reads its text', async () => {
    const svc = fakeService([ANNA]);
    svc.api.blocklistFor.mockRejectedValueOnce(new Error('down'));
    const t = sheet(svc, { id: 5 });
    await t.model.start();
    expect(t.s.block).toBeNull();

    const u = sheet(svc, { phone: '0681 1' });
    await u.model.start();
    svc.api.blocklistAdd.mockRejectedValueOnce(new Error(''));
    await u.model.toggleBlock();
    expect(u.s).toMatchObject({ error: T.blockFailed, busy: null, block: { blocked: false } });
  });
});

describe('calls and dossier', () => {
  it('"✦ KI-Notiz" puts the note into its row; a failure reads its text', async () => {
    const svc = fakeService([ANNA]);
    svc.api.interactions.mockResolvedValueOnce({ interactions: [{ id: 1, recording_path: 'r.wav' }, { id: 2 }] });
    const t = sheet(svc, { id: 5 });
    await t.model.start();
    await t.model.aiNote(1);
    expect(t.s.interactions[0]).toMatchObject({ id: 1, summary: 'Kunde will Angebot', transcript: 'Hallo …' });
    expect(t.s.noting).toEqual([]);
    svc.api.note.mockRejectedValueOnce(new Error(''));
    await t.model.aiNote(2);
    expect(t.s.error).toBe(T.noteFailed);
  });

  it('"Erneut versuchen" asks the dossier again with refresh', async () => {
    const svc = fakeService([ANNA]);
    svc.api.contactAkte.mockResolvedValueOnce({ sources: { brenna: { available: false, reason: 'nicht erreichbar' } } });
    const t = sheet(svc, { id: 5 });
    await t.model.start();
    expect(t.s.dossier).toEqual({ sources: { brenna: { available: false, reason: 'nicht erreichbar' } } });
    await t.model.retryDossier();
    expect(svc.api.contactAkte).toHaveBeenLastCalledWith(5, { refresh: true });
    expect(t.s.dossier).toEqual({ sources: { brenna: { available: true } } });
  });
});
