import { serverTimestamp, type Db } from './db.ts';
import { hashPassword } from './secrets.ts';
import { createSipAccount, tenantSipDomain, type SubscriberTable } from './sip-accounts.ts';

export interface SeedUser {
  email: string;
  name: string;
  role: 'user' | 'tenant_admin';
  ext: string;
}

export interface SeedTenant {
  name: string;
  slug: string;
  modules: string[];
  users: SeedUser[];
}

// "Nordlicht KG" exists so that every company-scoped answer can be checked
// against a second company with overlapping extensions.
export const DEMO_TENANTS: SeedTenant[] = [
  {
    name: 'Demo GmbH',
    slug: 'demo',
    modules: ['alerts', 'smartdevices', 'meetings'],
    users: [
      { email: 'admin@demo.test', name: 'Alex Admin', role: 'tenant_admin', ext: '100' },
      { email: 'anna@demo.test', name: 'Anna Albers', role: 'user', ext: '101' },
      { email: 'ben@demo.test', name: 'Ben Brandt', role: 'user', ext: '102' },
    ],
  },
  {
    name: 'Nordlicht KG',
    slug: 'nord',
    modules: ['alerts'],
    users: [{ email: 'clara@nord.test', name: 'Clara Claussen', role: 'user', ext: '101' }],
  },
];

/** Seeds the demo companies when the database has none. Returns whether it did. */
export async function seedIfEmpty(
  db: Db,
  subscribers: SubscriberTable | null,
  sipBaseDomain: string,
  demoPassword: string,
  now: number,
): Promise<boolean> {
  const count = (db.prepare('SELECT COUNT(*) AS n FROM tenants').get() as { n: number }).n;
  if (count > 0) return false;

  const hashes = new Map<string, string>();
  await Promise.all(
    DEMO_TENANTS.flatMap((t) => t.users).map(async (u) => hashes.set(u.email, await hashPassword(demoPassword))),
  );

  const created = serverTimestamp(now);
  db.transaction(() => {
    for (const t of DEMO_TENANTS) {
      const tenantId = Number(
        db.prepare('INSERT INTO tenants (name, slug, created_at) VALUES (?, ?, ?)').run(t.name, t.slug, created).lastInsertRowid,
      );
      for (const m of t.modules) db.prepare('INSERT INTO tenant_modules (tenant_id, module) VALUES (?, ?)').run(tenantId, m);
      for (const u of t.users) {
        const userId = Number(
          db
            .prepare(
              `INSERT INTO users (tenant_id, email, name, role, ext, display_extension, password_hash, created_at)
               VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
            )
            .run(tenantId, u.email, u.name, u.role, u.ext, u.ext, hashes.get(u.email), created).lastInsertRowid,
        );
        createSipAccount(db, subscribers, { id: userId, tenant_id: tenantId, ext: u.ext }, tenantSipDomain(t.slug, sipBaseDomain));
      }
    }
  })();
  return true;
}
