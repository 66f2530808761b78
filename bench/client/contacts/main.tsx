// The "Kontakte" view and the caller lookup over a large address book, in the
// browser the client runs in: the list's first render, one search keystroke
// (filter and render) and one caller-name lookup. The page measures itself
// and leaves its figures in window.__bench for contacts.mjs.
import { render } from 'preact';
import { createStore } from '../../../client/core/store';
import type { ModuleContext } from '../../../client/core/frame/module-descriptor';
import { toContactEntry } from '../../../client/modules/contacts/contact-entry';
import { createCallerNames } from '../../../client/modules/contacts/caller-names';
import type { ContactsState } from '../../../client/modules/contacts/contacts-store';
import type { ContactRecord } from '../../../client/modules/contacts/api';
import { ContactsView } from '../../../client/modules/contacts/views/ContactsView';

const COUNT = Number(new URLSearchParams(location.search).get('n') ?? 5000);
const FIRST = ['Anna', 'Ben', 'Clara', 'Dieter', 'Eva', 'Frank', 'Gisela', 'Hans', 'Ines', 'Jörg', 'Karin', 'Lars', 'Maria', 'Nils', 'Olga'];
const LAST = ['Müller', 'Schmidt', 'Schneider', 'Fischer', 'Weber', 'Meyer', 'Wagner', 'Becker', 'Schulz', 'Hoffmann', 'Zimmermann', 'Braun'];
const FIRMS = ['Bau GmbH', 'Elektro KG', 'Immobilien AG', 'Sanitär e.K.', 'Hausverwaltung', ''];

// Deterministic: the same address book on every run.
let seed = 42;
const rand = (n: number) => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed % n;
};

function record(i: number): ContactRecord {
  const first = FIRST[rand(FIRST.length)]!;
  const last = LAST[rand(LAST.length)]!;
  const firm = FIRMS[rand(FIRMS.length)]!;
  const local = String(1_000_000 + i * 37);
  return {
    id: i + 1,
    rev: 1,
    display_name: `${first} ${last}`,
    organization_name: firm ? `${last} ${firm}` : undefined,
    job_title: i % 3 === 0 ? 'Einkauf' : undefined,
    phones: [
      { label: 'work', number_raw: `0681 ${local}`, number_e164: `+49681${local}`, number_formatted: `+49 681 ${local}` },
      ...(i % 2 ? [{ label: 'mobile', number_raw: `0171 ${local}`, number_e164: `+49171${local}` }] : []),
    ],
  };
}

const median = (v: number[]) => {
  const s = [...v].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m]! : (s[m - 1]! + s[m]!) / 2;
};
const nextFrame = () => new Promise<number>((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now()), 0)));
// Preact renders state changes in a microtask; two turns let the commit finish.
const settle = async () => {
  await Promise.resolve();
  await Promise.resolve();
};

async function run() {
  const contacts = Array.from({ length: COUNT }, (_, i) => toContactEntry(record(i)));
  const store = createStore<ContactsState>({ contacts, addresses: [], loading: false, error: null } as ContactsState);
  const ctx = { dial() {}, bridge: { openExternal: async () => undefined } } as unknown as ModuleContext;
  const root = document.getElementById('root')!;

  // First render: the view built and laid out (forced), and to the next frame.
  const t0 = performance.now();
  render(<ContactsView ctx={ctx} entry="cont" runtime={{}} store={store} />, root);
  root.getBoundingClientRect();
  const firstRender = performance.now() - t0;
  const firstFrame = (await nextFrame()) - t0;
  const rowsAtStart = root.querySelectorAll('.contacts-row').length;

  // Keystrokes: typing and deleting words and numbers, one character at a time.
  const input = root.querySelector<HTMLInputElement>('input.contacts-search')!;
  const words = ['müller', 'schmidt bau', '0681 100', 'immobilien', '+49171', 'eva we'];
  const strokes: number[] = [];
  const hits: number[] = [];
  for (const word of words) {
    const steps = [...[...word].map((_, i) => word.slice(0, i + 1)), ...[...word].map((_, i) => word.slice(0, word.length - i - 1))];
    for (const value of steps) {
      const s = performance.now();
      input.value = value;
      input.dispatchEvent(new Event('input', { bubbles: true }));
      await settle();
      root.getBoundingClientRect();
      strokes.push(performance.now() - s);
      hits.push(root.querySelectorAll('.contacts-row').length);
      await nextFrame();
    }
  }

  // Caller names: known numbers in other spellings, and unknown ones.
  const names = createCallerNames({
    colleagues: () => [],
    contacts: () => contacts,
    doorStation: () => null,
    resolve: () => new Promise(() => undefined),
  });
  const numbers = Array.from({ length: 2000 }, (_, i) =>
    i % 2 ? `0681 ${1_000_000 + rand(COUNT) * 37}` : `+49 30 ${String(5_000_000 + i)}`,
  );
  names.resolveCallerName(numbers[0]!); // builds the number index once per list
  let named = 0;
  const r0 = performance.now();
  for (let k = 0; k < 5; k++) for (const n of numbers) if (names.resolveCallerName(n)) named++;
  const perLookup = (performance.now() - r0) / (5 * numbers.length);

  return {
    contacts: COUNT,
    rowsAtStart,
    firstRenderMs: firstRender,
    firstFrameMs: firstFrame,
    keystroke: { n: strokes.length, medianMs: median(strokes), p90Ms: [...strokes].sort((a, b) => a - b)[Math.floor(strokes.length * 0.9)], maxMs: Math.max(...strokes) },
    rowsShownMin: Math.min(...hits),
    resolve: { lookups: 5 * numbers.length, perLookupMs: perLookup, named },
  };
}

run().then(
  (r) => ((window as unknown as { __bench: unknown }).__bench = r),
  (e: unknown) => ((window as unknown as { __bench: unknown }).__bench = { error: String(e) }),
);
