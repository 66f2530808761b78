import { describe, expect, it, vi } from 'vitest';
import { LiveEventHub } from '../../core/live/live-events';
import type { ContactRecord } from './api';
import { createContactsStore, resolveFavourites, type ContactsDeps } from './contacts-store';
import { toContactEntry } from './contact-entry';

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function setup(over: Partial<ContactsDeps> = {}) {
  const live = new LiveEventHub({ warn: () => undefined });
  const browser = new EventTarget();
  const deps: ContactsDeps = {
    contacts: vi.fn(async () => ({ contacts: [{ id: 1, display_name: 'Anna Becker' } as ContactRecord] })),
    addresses: vi.fn(async () => ({ addresses: [{ street: 'Hauptstr. 1' }] })),
    live,
    browser,
    ...over,
  };
  return { store: createContactsStore(deps), deps, live, browser };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('contactsStore loading', () => {
  it('loads both lists together and converts the contacts', async () => {
    const { store, deps } = setup();
    await store.reload();
    expect(deps.contacts).toHaveBeenCalledTimes(1);
    expect(deps.addresses).toHaveBeenCalledTimes(1);
    expect(store.get()).toEqual({ contacts: [expect.objectContaining({ id: 1, name: 'Anna Becker', initials: 'AB' })], addresses: [{ street: 'Hauptstr. 1' }], loading: false, error: null });
  });

  it.each([
    ['contacts', { contacts: 0, addresses: 1, error: 'kaputt' }],
    ['addresses', { contacts: 1, addresses: 0, error: null }],
  ] as const)('a failed %s load leaves that list empty and keeps the other', async (which, want) => {
    const { store } = setup({ [which]: () => Promise.reject(new Error('kaputt')) });
    await store.reload();
    const s = store.get();
    expect([s.contacts.length, s.addresses.length, s.error]).toEqual([want.contacts, want.addresses, want.error]);
  });

  it('keeps the newer answer when an older load answers late', async () => {
    const first = deferred<{ contacts: ContactRecord[] }>();
    const answers = [first.promise, Promise.resolve({ contacts: [{ id: 2, display_name: 'Neu' }] })];
    const { store } = setup({ contacts: () => answers.shift()! });
    const a = store.reload();
    await store.reload();
    first.resolve({ contacts: [{ id: 1, display_name: 'Alt' }] });
    await a;
    expect(store.get().contacts.map((c) => c.name)).toEqual(['Neu']);
    expect(store.get().loading).toBe(false);
  });
});

describe('contactsStore reload triggers', () => {
  it('reloads on start, a save, going online, the channel coming back and a call end; nothing after stop', async () => {
    const { store, deps, live, browser } = setup();
    const stop = store.start();
    const stopOther = store.start(); // a second start must not double the triggers
    await settle();
    expect(deps.contacts).toHaveBeenCalledTimes(1);
    await store.contactSaved();
    browser.dispatchEvent(new Event('online'));
    live.reopened();
    live.dispatch({ type: 'call.ended' });
    await settle();
    expect(deps.contacts).toHaveBeenCalledTimes(5);
    expect(deps.addresses).toHaveBeenCalledTimes(5);
    stop();
    stop();
    browser.dispatchEvent(new Event('online')); // the other starter still runs
    await settle();
    expect(deps.contacts).toHaveBeenCalledTimes(6);
    expect(store.get().contacts).toHaveLength(1);
    stopOther();
    expect(store.get().contacts).toEqual([]);
    browser.dispatchEvent(new Event('online'));
    live.reopened();
    live.dispatch({ type: 'call.ended' });
    await settle();
    expect(deps.contacts).toHaveBeenCalledTimes(6);
  });

  it('reloads the first history page along, and skips a call end while the history is paged further', async () => {
    const { store, deps, live } = setup();
    let paged = false;
    const seam = { reloadFirstPage: vi.fn(), pagedBeyondFirst: () => paged };
    store.attachInteractions(seam);
    store.start();
    await settle();
    expect(seam.reloadFirstPage).toHaveBeenCalledTimes(1);
    paged = true;
    live.dispatch({ type: 'call.ended' });
    await settle();
    expect(deps.contacts).toHaveBeenCalledTimes(1);
    paged = false;
    live.dispatch({ type: 'call.ended' });
    await settle();
    expect(deps.contacts).toHaveBeenCalledTimes(2);
    expect(seam.reloadFirstPage).toHaveBeenCalledTimes(2);
  });
});

describe('resolveFavourites', () => {
  it('keeps the favourites order, skips unknown and repeated ids, and marks them', () => {
    const list = [1, 2, 3].map((id) => toContactEntry({ id, display_name: `K${id}` }));
    const favs = resolveFavourites([3, '1', 99, 3], list);
    expect(favs.map((c) => [c.id, c.favorite])).toEqual([
      [3, true],
      [1, true],
    ]);
    expect(resolveFavourites(undefined, list)).toEqual([]);
  });
});
