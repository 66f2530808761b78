#!/usr/bin/env node
// The call history at the service: with 100,000 stored interactions of one
// company (and 2,000 contacts), how long the first page, a search, the scope
// "mine" and a page deep down take, over HTTP on loopback. The service is
// started with the service tests' harness on a database file; the rows are
// written straight into it the way the telephony feed writes them.
//
//   node bench/history.mjs [--rows 100000] [--runs 31] [--out bench/RESULTS.md]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { serviceModule } from '../client/tests/e2e/lib/telephony.mjs';
import { writeSection } from './results.mjs';

const HEADING = '## History';
const TARGET_MS = 50;
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const { values: opt } = parseArgs({
  options: { rows: { type: 'string', default: '100000' }, runs: { type: 'string', default: '31' }, out: { type: 'string' } },
});
const ROWS = Number(opt.rows);
const RUNS = Number(opt.runs);

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  const i = (s.length - 1) * q;
  const lo = Math.floor(i);
  return s[lo] + (s[Math.min(lo + 1, s.length - 1)] - s[lo]) * (i - lo);
};

const { startService, Browser } = await serviceModule('test/helpers.ts');
const { serverTimestamp } = await serviceModule('src/db.ts');
const { phoneMatchKey } = await serviceModule('src/contacts.ts');

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-bench-history-'));
const svc = await startService({ db: path.join(tmp, 'service.sqlite'), dataDir: path.join(tmp, 'files') });
const { db } = svc;
const tenantId = db.prepare("SELECT id FROM tenants WHERE slug = 'demo'").pluck().get();
const users = db.prepare('SELECT ext, name FROM users WHERE tenant_id = ?').all(tenantId);

// A fixed pseudo-random sequence: every run stores the same rows.
let seed = 42;
const rand = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const pick = (xs) => xs[Math.floor(rand() * xs.length)];
const FIRST = ['Petra', 'Jonas', 'Miriam', 'Karl', 'Svenja', 'Omar', 'Lea', 'Friedrich', 'Ayşe', 'Tobias'];
const LAST = ['Schmidt', 'Müller', 'Weber', 'Yılmaz', 'Becker', 'Hoffmann', 'Schäfer', 'Koch', 'Richter', 'Wolf'];

const t0 = performance.now();
const contacts = [];
db.transaction(() => {
  const insertContact = db.prepare(
    `INSERT INTO contacts (tenant_id, contact_type, display_name, first_name, last_name, relationship_type, created_at)
     VALUES (?, 'person', ?, ?, ?, 'customer', ?)`,
  );
  const insertPhone = db.prepare('INSERT INTO contact_phones (contact_id, number_raw, number_e164, is_primary, match_key) VALUES (?, ?, ?, 1, ?)');
  for (let i = 0; i < 2000; i++) {
    const first = pick(FIRST);
    const last = pick(LAST);
    const number = `+49 ${30 + (i % 60)} ${1000000 + i * 37}`;
    const id = Number(insertContact.run(tenantId, `${first} ${last}`, first, last, serverTimestamp(Date.now())).lastInsertRowid);
    const key = phoneMatchKey(number);
    insertPhone.run(id, number, key, key);
    contacts.push({ id, number, key });
  }
  const insert = db.prepare(
    `INSERT INTO interactions (tenant_id, call_ref, direction, from_number, to_number, match_key, contact_id, source_ext, dest_ext,
                               answered_by_ext, started_at, answered_at, ended_at, duration_sec, search_text)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  );
  const start = Date.parse('2025-01-01T00:00:00Z');
  const span = Date.parse('2026-12-15T00:00:00Z') - start;
  for (let i = 0; i < ROWS; i++) {
    const user = pick(users);
    const known = rand() < 0.4 ? pick(contacts) : null;
    const outside = known?.number ?? `+49 ${150 + Math.floor(rand() * 50)} ${Math.floor(rand() * 9_000_000) + 1_000_000}`;
    const out = rand() < 0.4;
    const answered = out || rand() < 0.8;
    // Whole seconds, so that many calls share a second with another.
    const at = start + Math.floor((rand() * span) / 1000) * 1000;
    const talk = answered ? Math.floor(rand() * 600) : 0;
    const from = out ? user.ext : outside;
    const to = out ? outside : user.ext;
    const key = phoneMatchKey(outside);
    insert.run(
      tenantId,
      `bench-${i}`,
      out ? 'out' : 'in',
      from,
      to,
      key,
      known?.id ?? null,
      out ? user.ext : null,
      out ? null : user.ext,
      answered && !out ? user.ext : null,
      serverTimestamp(at),
      answered ? serverTimestamp(at + 5000) : null,
      serverTimestamp(at + 5000 + talk * 1000),
      talk,
      [from, to, user.ext, user.name].join(' ').toLocaleLowerCase('de'),
    );
  }
})();
db.exec('ANALYZE');
const loadMs = performance.now() - t0;

const anna = await new Browser(svc.base).login('anna@demo.test');
// A cursor from the middle of the list: a page deep down.
const middle = db
  .prepare('SELECT started_at, id FROM interactions WHERE tenant_id = ? ORDER BY started_at DESC, id DESC LIMIT 1 OFFSET ?')
  .get(tenantId, Math.floor(ROWS / 2));
const contactName = db.prepare('SELECT display_name FROM contacts WHERE id = ?').pluck().get(contacts[7].id);
const QUERIES = [
  ['first page (50)', '/api/interactions?limit=50'],
  ['search: part of a number', `/api/interactions?limit=50&q=${encodeURIComponent(contacts[123].number.slice(-5))}`],
  ['search: a contact\'s name', `/api/interactions?limit=50&q=${encodeURIComponent(contactName)}`],
  ['search: a colleague\'s name', '/api/interactions?limit=50&q=anna'],
  ['search without a match', '/api/interactions?limit=50&q=zzqx'],
  ['two characters without a match (too short for the index: every row read)', '/api/interactions?limit=50&q=zq'],
  ['scope "mine"', '/api/interactions?limit=50&scope=mine'],
  ['page at row 50,000 (cursor)', `/api/interactions?limit=50&before_ts=${encodeURIComponent(middle.started_at)}&before_id=${middle.id}`],
];

const times = new Map(QUERIES.map(([name]) => [name, []]));
const counts = new Map();
for (let run = -2; run < RUNS; run++) {
  for (const [name, url] of QUERIES) {
    const t = performance.now();
    const res = await anna.get(url);
    const ms = performance.now() - t;
    if (res.status !== 200) throw new Error(`${url}: ${res.status} ${res.text}`);
    counts.set(name, res.body.interactions.length);
    // Two warm-up rounds are not counted.
    if (run >= 0) times.get(name).push(ms);
  }
}
await svc.close();
fs.rmSync(tmp, { recursive: true, force: true });

let commit = 'unknown';
try {
  commit = execFileSync('git', ['rev-parse', '--short', 'HEAD'], { cwd: root, stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim();
  const dirty = execFileSync('git', ['status', '--porcelain', '--', 'service/src'], { cwd: root, stdio: ['ignore', 'pipe', 'ignore'] })
    .toString()
    .trim();
  if (dirty) commit += ' with uncommitted changes in service/src';
} catch {
  // Run from a copy of the tree without its history.
}
// The target is about what users type: one- and two-character searches
// that match nothing are the worst case and are reported beside it.
const SHORT = QUERIES.find(([name]) => name.startsWith('two characters'))[0];
const worst = Math.max(...[...times].filter(([name]) => name !== SHORT).map(([, xs]) => quantile(xs, 0.5)));
const rows = QUERIES.map(([name]) => {
  const xs = times.get(name);
  return `| ${name} | ${counts.get(name)} | ${quantile(xs, 0.5).toFixed(2)} ms | ${quantile(xs, 0.95).toFixed(2)} ms |`;
}).join('\n');
const cpu = os.cpus();
const section = `${HEADING}

\`GET /api/interactions\` of the stand-in service with ${ROWS.toLocaleString('en')} stored interactions of one company (2,000 contacts, 40 % of the calls linked to one, calls spread over two years in whole seconds), on a database file, signed in as a user; each request over HTTP on loopback from the same process (the service tests' harness), ${RUNS} rounds of all requests after two warm-up rounds.

| request | rows | median | p95 |
|---|---|---|---|
${rows}

Target: first page and a search < ${TARGET_MS} ms median — ${worst < TARGET_MS ? 'met' : 'missed'} (slowest median ${worst.toFixed(2)} ms, not counting the worst case below). Searches of three or more characters that match up to 2,000 calls are answered from a trigram index; those that match more walk the list newest first and stop after a page. A text of one or two characters is too short for the index, and when it matches nothing every row is read: ${quantile(times.get(SHORT), 0.5).toFixed(2)} ms median. Writing the rows took ${(loadMs / 1000).toFixed(1)} s.

Machine: ${cpu.length} × ${cpu[0]?.model ?? 'CPU'}, load average ${os
  .loadavg()
  .map((l) => l.toFixed(1))
  .join(' / ')} at the end; Node ${process.version}; commit ${commit}. Measured ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC.

Command: \`node bench/history.mjs --rows ${ROWS} --runs ${RUNS} --out bench/RESULTS.md\`
`;
console.log(section);
if (opt.out) writeSection(opt.out, HEADING, section);
