import { expect, it, vi } from 'vitest';
import { createStore } from '../../core/store';
import type { ContactEntry } from './contact-entry';
import type { ContactsState } from './contacts-store';
import { contactList } from './phone-surface';

it('contactList wakes its readers only when the contact list itself changes', () => {
  const contacts: ContactEntry[] = [];
  const store = createStore<ContactsState>({ contacts, addresses: [], loading: false, error: null });
  const list = contactList(store);
  const seen = vi.fn();
  list.subscribe(seen);
  store.set({ ...store.get(), loading: true });
  const next: ContactEntry[] = [];
  store.set({ ...store.get(), contacts: next, loading: false });
  expect(seen.mock.calls).toEqual([[next]]);
  expect(list.get()).toBe(next);
});
