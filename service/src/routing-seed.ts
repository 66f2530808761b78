// Demo routing data: the targets a call can be forwarded to, a ring group
// with two members, the numbers each demo user may present, a mobile phone
// for the parallel call, and each company's recording policy. Numbers are
// from the ranges kept free for fiction, like the demo contacts'.
import type { Db } from './db.ts';

interface RoutingSeed {
  targets: { number: string; name: string; kind: string; members: string[] }[];
  /** By e-mail: presentable numbers and the mobile phone. */
  users: Record<string, { numbers: { e164: string; label: string; description?: string }[]; mobile?: string }>;
  recording: { mode: string; announce: boolean } | null;
}

export const DEMO_ROUTING: Record<string, RoutingSeed> = {
  demo: {
    targets: [
      { number: '800', name: 'Zentrale', kind: 'operator', members: ['admin@demo.test'] },
      { number: '801', name: 'Vertrieb', kind: 'ring_group', members: ['anna@demo.test', 'ben@demo.test'] },
      { number: '802', name: 'Support-Warteschlange', kind: 'queue', members: ['ben@demo.test'] },
      { number: '880', name: 'Ansage Betriebsferien', kind: 'announcement', members: [] },
      { number: '890', name: 'KI-Sekretariat', kind: 'ai_secretariat', members: [] },
    ],
    users: {
      'admin@demo.test': {
        numbers: [
          { e164: '+493023125500', label: 'Zentrale', description: 'Hauptnummer der Demo GmbH' },
          { e164: '+493023125510', label: 'Durchwahl' },
        ],
      },
      'anna@demo.test': {
        numbers: [
          { e164: '+493023125500', label: 'Zentrale', description: 'Hauptnummer der Demo GmbH' },
          { e164: '+493023125511', label: 'Durchwahl' },
          { e164: '+493023125580', label: 'Vertrieb', description: 'Rufgruppe Vertrieb' },
        ],
        mobile: '+4915723125511',
      },
      'ben@demo.test': {
        numbers: [
          { e164: '+493023125500', label: 'Zentrale', description: 'Hauptnummer der Demo GmbH' },
          { e164: '+493023125512', label: 'Durchwahl' },
        ],
      },
    },
    recording: { mode: 'inbound', announce: true },
  },
  nord: {
    targets: [],
    users: {
      'clara@nord.test': {
        numbers: [
          { e164: '+494066969500', label: 'Zentrale', description: 'Hauptnummer der Nordlicht KG' },
          { e164: '+494066969501', label: 'Durchwahl' },
        ],
      },
    },
    recording: null,
  },
};

/** Seeds a company's routing data (inside the caller's transaction). */
export function seedRouting(db: Db, tenantId: number, slug: string): void {
  const seed = DEMO_ROUTING[slug];
  if (!seed) return;
  const userId = (email: string) => (db.prepare('SELECT id FROM users WHERE email = ?').get(email) as { id: number }).id;
  for (const t of seed.targets) {
    const id = Number(
      db
        .prepare('INSERT INTO call_targets (tenant_id, number, name, kind) VALUES (?, ?, ?, ?)')
        .run(tenantId, t.number, t.name, t.kind).lastInsertRowid,
    );
    for (const m of t.members) db.prepare('INSERT INTO call_target_members (target_id, user_id) VALUES (?, ?)').run(id, userId(m));
  }
  for (const [email, u] of Object.entries(seed.users)) {
    const id = userId(email);
    for (const n of u.numbers) {
      db.prepare('INSERT INTO user_numbers (user_id, tenant_id, e164, label, description) VALUES (?, ?, ?, ?, ?)').run(
        id,
        tenantId,
        n.e164,
        n.label,
        n.description ?? null,
      );
    }
    if (u.mobile) db.prepare('INSERT INTO call_routing (user_id, tenant_id, mobile_e164) VALUES (?, ?, ?)').run(id, tenantId, u.mobile);
  }
  if (seed.recording) {
    db.prepare('INSERT INTO recording_policies (tenant_id, mode, announce) VALUES (?, ?, ?)').run(
      tenantId,
      seed.recording.mode,
      seed.recording.announce ? 1 : 0,
    );
  }
}
