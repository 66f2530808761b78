// A stand-in for the data sheet's service operations: stored contacts whose
// revision rises with every change and that refuse a change on an outdated copy.
import { vi } from 'vitest';
import { ApiError } from '../../../../core/api';
import type { InteractionRecord } from '../../../history';
import type { ContactDossier, ContactRecord, CreateContactAnswer } from '../../api';
import type { ContactBody } from '../contact-form';
import type { SheetApi } from '../contact-sheet-model';

export type FakeService = ReturnType<typeof fakeService>;

/** A service with stored contacts that raises the revision on every change and refuses outdated ones. */
export function fakeService(contacts: ContactRecord[] = []) {
  const stored = new Map<number, ContactRecord & { rev: number }>(contacts.map((c) => [c.id, { ...c, rev: c.rev ?? 1 }]));
  const blocked = new Map<string, number>();
  let nextId = 100;
  const calls: { op: string; args: unknown[] }[] = [];
  const log = (op: string, ...args: unknown[]) => calls.push({ op, args });
  const api = {
    contact: vi.fn(async (id: number): Promise<{ contact?: ContactRecord }> => {
      log('contact', id);
      const c = stored.get(id);
      if (!c) throw new ApiError('not_found', 404);
      return { contact: structuredClone(c) };
    }),
    createContact: vi.fn(async (body: ContactBody): Promise<CreateContactAnswer> => {
      log('createContact', body);
      return { id: nextId++, created: true, linked_interactions: 0 };
    }),
    patchContact: vi.fn(async (id: number, body: Partial<ContactBody>, rev: number) => {
      log('patchContact', id, body, rev);
      const c = stored.get(id)!;
      if (rev !== c.rev) throw new ApiError('rev_conflict', 409, { error: 'rev_conflict', current_rev: c.rev });
      stored.set(id, { ...c, ...(body as Partial<ContactRecord>), rev: c.rev + 1 });
      return { rev: c.rev + 1 };
    }),
    contactPhotoUpload: vi.fn(async (id: number) => {
      const c = stored.get(id)!;
      stored.set(id, { ...c, photo_url: `/api/contacts/${id}/photo`, rev: c.rev + 1 });
      return {};
    }),
    contactPhotoDelete: vi.fn(async (id: number) => {
      const c = stored.get(id)!;
      stored.set(id, { ...c, photo_url: undefined, rev: c.rev + 1 });
      return {};
    }),
    contactAkte: vi.fn(async (_id: number, _o?: { refresh?: boolean }): Promise<ContactDossier> => ({ sources: { brenna: { available: true } } })),
    contactSearch: vi.fn(async (q: string) => ({ contacts: [...stored.values()].filter((c) => c.display_name?.includes(q)) })),
    interactions: vi.fn(async (_q: { contact_id: number; limit: number }): Promise<{ interactions?: InteractionRecord[] }> => {
      throw new ApiError('/api/interactions → 404', 404);
    }),
    note: vi.fn(async (_id: number) => ({ summary: 'Kunde will Angebot', transcript: 'Hallo …' })),
    blocklistFor: vi.fn(async (number: string) => {
      const id = blocked.get(number);
      return id === undefined ? { blocked: false, entry: null } : { blocked: true, entry: { id } };
    }),
    blocklistAdd: vi.fn(async (number: string, _label?: string) => {
      blocked.set(number, 7);
      return { item: { id: 7 } };
    }),
    blocklistRemove: vi.fn(async (id: number | string) => {
      for (const [n, i] of blocked) if (i === id) blocked.delete(n);
      return {};
    }),
  } satisfies SheetApi;
  return { api, stored, blocked, calls };
}

