// Writes feature modules shaped like the client's real ones into a folder
// outside the tree, and a registry that lists them after the real ones: a
// descriptor with its navigation entries, badge store and service operations,
// a view of realistic size and a settings section, both loaded on demand.
// Every view and section carries a marker string, so that a build can be
// searched for views that slipped into the initial script.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const REGISTRY = fs.readFileSync(path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../client/app/modules.ts'), 'utf8');

/** Folder, navigation entries and gate of each generated module; the history fills two entries, as the real one will. */
const ALL_SHAPES = [
  { name: 'history', nav: [['dash', 'Übersicht', { rail: 1, tabs: 1, mobile: 2 }], ['hist', 'Anrufliste', { rail: 2, tabs: 2, mobile: 3 }]] },
  { name: 'chat', nav: [['chat', 'Chat', { rail: 3, tabs: 3, mobile: 4 }]] },
  { name: 'calendar', nav: [['cal', 'Kalender', { rail: 4, tabs: 4, more: 1 }]] },
  { name: 'tasks', nav: [['task', 'Aufgaben', { rail: 5, tabs: 5, more: 2 }]] },
  { name: 'meetings', gate: 'meetings', nav: [['bespr', 'Besprechungen', { rail: 6, tabs: 6, more: 3 }]] },
  { name: 'notifications', gate: 'alerts', nav: [['meld', 'Meldungen', { rail: 8, tabs: 8, more: 4 }]] },
  { name: 'voicemail', nav: [['mail', 'Mailbox', { rail: 9, tabs: 9, more: 5 }]] },
  { name: 'cameras', availability: 'until-refused', nav: [['cams', 'Kameras', { rail: 10, more: 6 }]] },
  { name: 'smart-home', gate: 'smartdevices', nav: [['sh', 'Smart Home', { rail: 11, more: 7 }]] },
  { name: 'dictation', nav: [['v2c', 'Diktat', { rail: 12, more: 8 }]] },
  { name: 'door-stations', availability: 'until-refused', nav: [['door', 'Türstationen', { rail: 13, more: 9 }]] },
  { name: 'files', nav: [['files', 'Dateien', { rail: 14, more: 10 }]] },
  { name: 'notes', nav: [['notes', 'Notizen', { rail: 15, more: 11 }]] },
  { name: 'wallboard', nav: [['wall', 'Wallboard', { rail: 16, more: 12 }]] },
  { name: 'feedback', nav: [['fb', 'Feedback', { more: 13 }]] },
];

/** The shapes of modules the registry does not list yet: a real one takes its own place there. */
export const SHAPES = ALL_SHAPES.filter((shape) => !REGISTRY.includes(`'../modules/${shape.name}'`));

export const viewMarker = (name) => `bench-view:${name}`;
export const sectionMarker = (name) => `bench-section:${name}`;

// A small deterministic generator (mulberry32): the same build every run.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32;
  };
}

// Texts of made-up words: as varied as a view's real German texts, so that
// they compress about as well.
const SYLLABLES = (
  'an ruf ter min kol le ge nach richt ein trag lis te fil ter su che da tum uhr zeit sta tus teil neh mer raum no tiz ' +
  'ord ner grup pe kun de vor gang frist er in ne rung frei ga be ver lauf num mer dau er be reich an sicht ak ti on ' +
  'aus wahl spei chern ab bre chen lö schen öff nen schlie ßen wei ter zu rück heu te mor gen wo che mo nat of fen ' +
  'er le digt ge le sen mar kiert wich tig pri vat in tern ex tern plant lau fend be en det'
).split(' ');
const pascal = (name) => name.replace(/(^|-)(\w)/g, (_m, _d, c) => c.toUpperCase());
const ident = (name) => pascal(name).replace(/^\w/, (c) => c.toLowerCase());

/** One module's view: a few kinds of panels, each with its own texts, state and handlers. */
function viewSource(shape, rnd, panels, client) {
  const P = pascal(shape.name);
  const word = () => Array.from({ length: 2 + Math.floor(rnd() * 3) }, () => SYLLABLES[Math.floor(rnd() * SYLLABLES.length)]).join('');
  const words = (n) => Array.from({ length: n }, word).join(' ');
  const sentence = (n) => {
    const w = words(n);
    return w[0].toUpperCase() + w.slice(1) + '.';
  };
  const texts = {};
  const parts = [];
  for (let i = 0; i < panels; i++) {
    const k = `p${i}`;
    texts[`${k}Title`] = sentence(2 + Math.floor(rnd() * 3)).slice(0, -1);
    texts[`${k}Empty`] = sentence(5 + Math.floor(rnd() * 6));
    texts[`${k}Search`] = `${sentence(2).slice(0, -1)} …`;
    texts[`${k}Action`] = sentence(1 + Math.floor(rnd() * 2)).slice(0, -1);
    texts[`${k}Hint`] = sentence(8 + Math.floor(rnd() * 10));
    const kind = i % 3;
    if (kind === 0) {
      parts.push(`
function Panel${i}({ rows, onPick }: { rows: Row[]; onPick(id: string): void }) {
  const [filter, setFilter] = useState('');
  const shown = useMemo(() => {
    const q = filter.trim().toLowerCase();
    return q ? rows.filter((r) => r.title.toLowerCase().includes(q) || r.detail.toLowerCase().includes(q)) : rows;
  }, [rows, filter]);
  return (
    <section class="${shape.name}-panel" aria-label={T.${k}Title}>
      <h2>{T.${k}Title}</h2>
      <input type="search" value={filter} placeholder={T.${k}Search} onInput={(e) => setFilter((e.currentTarget as HTMLInputElement).value)} />
      {shown.length === 0 ? <p class="${shape.name}-empty">{T.${k}Empty}</p> : (
        <ul class="${shape.name}-rows">
          {shown.slice(0, ${20 + i}).map((r) => (
            <li key={r.id}>
              <button type="button" onClick={() => onPick(r.id)}>{r.title}</button>
              <span class="${shape.name}-when">{when(r.at, ${i % 4})}</span>
              {r.unread ? <span class="${shape.name}-dot" aria-label={T.${k}Hint} /> : null}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}`);
    } else if (kind === 1) {
      parts.push(`
function Panel${i}({ rows, busy, onAction }: { rows: Row[]; busy: boolean; onAction(ids: string[]): Promise<void> }) {
  const [picked, setPicked] = useState<ReadonlySet<string>>(new Set());
  const [error, setError] = useState<string | null>(null);
  const toggle = (id: string) => setPicked((prev) => {
    const next = new Set(prev);
    if (next.has(id)) next.delete(id); else next.add(id);
    return next;
  });
  const run = async () => {
    setError(null);
    try {
      await onAction([...picked]);
      setPicked(new Set());
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    }
  };
  const groups = useMemo(() => groupRows(rows, ${2 + (i % 5)}), [rows]);
  return (
    <section class="${shape.name}-panel ${shape.name}-select" aria-label={T.${k}Title}>
      <header><h2>{T.${k}Title}</h2><button type="button" disabled={busy || picked.size === 0} onClick={() => void run()}>{T.${k}Action} ({picked.size})</button></header>
      {error ? <p role="alert">{error}</p> : null}
      {groups.map(([label, items]) => (
        <fieldset key={label}>
          <legend>{label}</legend>
          {items.map((r) => (
            <label key={r.id}><input type="checkbox" checked={picked.has(r.id)} onChange={() => toggle(r.id)} /> {r.title} <small>{r.detail}</small></label>
          ))}
        </fieldset>
      ))}
      <p class="${shape.name}-hint">{T.${k}Hint}</p>
    </section>
  );
}`);
    } else {
      parts.push(`
function Panel${i}({ row, onSave }: { row: Row | null; onSave(patch: Partial<Row>): void }) {
  const [title, setTitle] = useState(row?.title ?? '');
  const [detail, setDetail] = useState(row?.detail ?? '');
  useEffect(() => {
    setTitle(row?.title ?? '');
    setDetail(row?.detail ?? '');
  }, [row]);
  if (!row) return <p class="${shape.name}-empty">{T.${k}Empty}</p>;
  const changed = title !== row.title || detail !== row.detail;
  return (
    <form class="${shape.name}-panel ${shape.name}-form" aria-label={T.${k}Title} onSubmit={(e) => { e.preventDefault(); if (changed) onSave({ title: title.trim(), detail: detail.trim() }); }}>
      <h2>{T.${k}Title}</h2>
      <label>{T.${k}Search}<input value={title} maxLength={${80 + i * 7}} onInput={(e) => setTitle((e.currentTarget as HTMLInputElement).value)} /></label>
      <label>{T.${k}Hint}<textarea value={detail} rows={${3 + (i % 4)}} onInput={(e) => setDetail((e.currentTarget as HTMLTextAreaElement).value)} /></label>
      <p class="${shape.name}-meta">{when(row.at, ${(i + 1) % 4})} · {row.unread ? T.${k}Action : T.${k}Title}</p>
      <button type="submit" disabled={!changed || title.trim() === ''}>{T.${k}Action}</button>
    </form>
  );
}`);
    }
  }
  const panelUse = Array.from({ length: panels }, (_, i) =>
    i % 3 === 0 ? `<Panel${i} rows={rows} onPick={setOpen} />` : i % 3 === 1 ? `<Panel${i} rows={rows} busy={busy} onAction={act} />` : `<Panel${i} row={current} onSave={save} />`,
  );
  return `// Generated for the main-screen benchmark: a view the size of a real module's.
import { useEffect, useMemo, useState } from 'preact/hooks';
import type { ModuleViewProps } from '${client}/core/frame/module-descriptor';
import { ${ident(shape.name)}Api, type Row } from '../api';
import './view.css';

const T = ${JSON.stringify(texts, null, 2)};

const DAY = 86400000;
function when(at: number, style: number): string {
  const d = new Date(at);
  const days = Math.floor((Date.now() - at) / DAY);
  if (style === 0 && days === 0) return d.toLocaleTimeString('de-DE', { hour: '2-digit', minute: '2-digit' });
  if (style === 1 && days < 7) return d.toLocaleDateString('de-DE', { weekday: 'long' });
  if (style === 2) return days <= 0 ? 'heute' : days === 1 ? 'gestern' : \`vor \${days} Tagen\`;
  return d.toLocaleDateString('de-DE', { day: '2-digit', month: '2-digit', year: 'numeric' });
}

function groupRows(rows: Row[], size: number): [string, Row[]][] {
  const out = new Map<string, Row[]>();
  for (const r of rows) {
    const key = r.title.slice(0, size).toUpperCase() || '#';
    out.set(key, [...(out.get(key) ?? []), r]);
  }
  return [...out.entries()].sort(([a], [b]) => a.localeCompare(b, 'de'));
}
${parts.join('\n')}

export function ${P}View({ ctx, entry, runtime }: ModuleViewProps) {
  const [rows, setRows] = useState<Row[]>([]);
  const [busy, setBusy] = useState(false);
  const [open, setOpen] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    ${ident(shape.name)}Api.list().then((r) => live && setRows(r.items ?? []), () => live && setRows([]));
    return () => { live = false; };
  }, []);
  const current = rows.find((r) => r.id === open) ?? null;
  const act = async (ids: string[]) => {
    setBusy(true);
    try { await ${ident(shape.name)}Api.mark(ids); } finally { setBusy(false); }
  };
  const save = (patch: Partial<Row>) => {
    if (!current) return;
    void ${ident(shape.name)}Api.update(current.id, patch).then(() => setRows((prev) => prev.map((r) => (r.id === current.id ? { ...r, ...patch } : r))));
  };
  return (
    <div class="${shape.name}-view" data-bench="${viewMarker(shape.name)}" data-entry={entry} data-badge={runtime.badges ? 'yes' : 'no'}>
      <h1>{ctx.me.user.name}</h1>
      ${panelUse.join('\n      ')}
    </div>
  );
}
`;
}

/**
 * Writes the modules and `registry.ts` (the real registry with the generated
 * modules appended) into `dir`; returns the registry's path.
 */
export function writeModules(dir, client, { panels = [13, 27] } = {}) {
  const names = [];
  SHAPES.forEach((shape, n) => {
    const rnd = random(1000 + n);
    const m = path.join(dir, shape.name);
    fs.mkdirSync(path.join(m, 'views'), { recursive: true });
    const api = `${ident(shape.name)}Api`;
    const P = pascal(shape.name);
    // Each module's own service operations, as the real ones keep in api.ts.
    fs.writeFileSync(path.join(m, 'api.ts'), `import { apiRequest, jsonBody, seg } from '${client}/core/api';

export interface Row { id: string; title: string; detail: string; at: number; unread?: boolean }

export const ${api} = {
  list: () => apiRequest<{ items?: Row[] }>('/api/${shape.name}/items'),
  unread: () => apiRequest<{ count?: number }>('/api/${shape.name}/unread'),
  mark: (ids: string[]) => apiRequest('/api/${shape.name}/read', jsonBody('POST', { ids })),
  update: (id: string, patch: Partial<Row>) => apiRequest(\`/api/${shape.name}/items/\${seg(id)}\`, jsonBody('PATCH', patch)),
  remove: (id: string) => apiRequest(\`/api/${shape.name}/items/\${seg(id)}\`, { method: 'DELETE' }),
};
`);
    fs.writeFileSync(path.join(m, 'texts.ts'), `export const NAV_TEXTS = ${JSON.stringify(Object.fromEntries(shape.nav.map(([id, label]) => [id, label])))};\n`);
    const count = panels[0] + Math.floor(rnd() * (panels[1] - panels[0] + 1));
    fs.writeFileSync(path.join(m, 'views', `${P}View.tsx`), viewSource(shape, rnd, count, client));
    fs.writeFileSync(path.join(m, 'views', 'view.css'), `.${shape.name}-view { display: grid; gap: 12px; }\n.${shape.name}-panel { border: 1px solid var(--line, #ddd); border-radius: 8px; padding: 8px 12px; }\n.${shape.name}-dot { inline-size: 8px; block-size: 8px; border-radius: 50%; background: var(--accent, #2a6); display: inline-block; }\n`);
    fs.writeFileSync(path.join(m, 'views', `${P}Section.tsx`), `import { useState } from 'preact/hooks';
import type { ModuleContext, ModuleRuntime } from '${client}/core/frame/module-descriptor';
import { ${api} } from '../api';

export function ${P}Section({ ctx, runtime }: { ctx: ModuleContext; runtime: ModuleRuntime }) {
  const [on, setOn] = useState(true);
  const [saved, setSaved] = useState<string | null>(null);
  return (
    <section data-bench="${sectionMarker(shape.name)}" aria-label="${shape.nav[0][1]}">
      <h3>${shape.nav[0][1]}</h3>
      <label><input type="checkbox" checked={on} onChange={() => setOn(!on)} /> Mitteilungen für ${shape.nav[0][1]} anzeigen</label>
      <button type="button" onClick={() => void ${api}.mark([]).then(() => setSaved(new Date().toLocaleTimeString('de-DE')), (e: Error) => setSaved(e.message))}>Speichern</button>
      {saved ? <p>{saved}</p> : null}
      <p>{ctx.me.user.email} · {runtime.badges ? Object.keys(runtime.badges).join(', ') : ''}</p>
    </section>
  );
}
`);
    const badges = shape.nav.map(([id]) => `${JSON.stringify(id)}: unread`).join(', ');
    fs.writeFileSync(path.join(m, 'index.ts'), `import type { ModuleDescriptor } from '${client}/core/frame/module-descriptor';
import { createStore } from '${client}/core/store';
import { ${api} } from './api';
import { NAV_TEXTS } from './texts';

export const ${ident(shape.name)}Module: ModuleDescriptor = {
  name: '${shape.name}',${shape.gate ? `\n  gate: '${shape.gate}',` : ''}${shape.availability ? `\n  availability: '${shape.availability}',` : ''}
  nav: [${shape.nav.map(([id, , places]) => `{ id: '${id}', label: NAV_TEXTS[${JSON.stringify(id)}], places: ${JSON.stringify(places)} }`).join(', ')}],
  view: () => import('./views/${P}View').then((m) => m.${P}View),
  settings: [{ rubric: 'mitteilungen', order: ${110 + n * 10}, section: () => import('./views/${P}Section').then((m) => m.${P}Section) }],
  start() {
    const unread = createStore<number | null>(null);${shape.availability ? '\n    const available = createStore<boolean | undefined>(undefined);' : ''}
    const load = () =>
      void ${api}.unread().then(
        (r) => {
          unread.set(r.count ?? 0);${shape.availability ? '\n          available.set(true);' : ''}
        },
        (e: { status?: number }) => {${shape.availability ? '\n          if (e.status === 403) available.set(false);' : ''}
          unread.set(null);
        },
      );
    load();
    return {
      badges: { ${badges} },${shape.availability ? '\n      available,' : ''}
      live: { reopen: load },
    };
  },
};
`);
    names.push([shape.name, `${ident(shape.name)}Module`]);
  });

  // The real registry, its imports pointed back into the client, with the generated modules appended.
  const real = fs.readFileSync(path.join(client, 'app/modules.ts'), 'utf8').replace(/from '\.\.\//g, `from '${client}/`);
  const list = /(export const MODULES[^=]*=\s*\[)([^\]]*)(\])/;
  if (!list.test(real)) throw new Error('app/modules.ts: no `export const MODULES = [...]` to extend');
  const imports = names.map(([name, id]) => `import { ${id} } from './${name}';`).join('\n');
  const registry = real.replace(list, (_m, open, items, close) => `${open}${items.trim().replace(/,$/, '')}, ${names.map(([, id]) => id).join(', ')}${close}`);
  const file = path.join(dir, 'registry.ts');
  fs.writeFileSync(file, `${imports}\n${registry}`);
  return file;
}
