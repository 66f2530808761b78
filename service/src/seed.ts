import { insertCamera, type CameraSeed } from './cameras.ts';
import { seedChat } from './chat.ts';
import { insertContact, type ContactSeed } from './contacts.ts';
import { serverTimestamp, type Db } from './db.ts';
import { insertDemoDoorStation, type DoorStationSeed } from './intercoms.ts';
import { seedDemoMeeting } from './meetings.ts';
import { seedLines } from './lines.ts';
import { seedNotifications } from './notifications.ts';
import { seedRouting } from './routing-seed.ts';
import { hashPassword } from './secrets.ts';
import { seedSmartHome } from './smart-home.ts';
import { createSipAccount, tenantSipDomain, type SubscriberTable } from './sip-accounts.ts';
import { demoVoicemailAudio, seedVoicemail } from './voicemail.ts';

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
  contacts: ContactSeed[];
  doorStations?: DoorStationSeed[];
  cameras?: CameraSeed[];
}

// "Nordlicht KG" exists so that every company-scoped answer can be checked
// against a second company with overlapping extensions and a contact with the
// same number as one of Demo GmbH's. The numbers are from the ranges kept free
// for fiction, so that a demo call reaches nobody.
export const DEMO_TENANTS: SeedTenant[] = [
  {
    name: 'Demo GmbH',
    slug: 'demo',
    modules: ['alerts', 'smartdevices', 'meetings', 'chat', 'calendar', 'tasks'],
    users: [
      { email: 'admin@demo.test', name: 'Alex Admin', role: 'tenant_admin', ext: '100' },
      { email: 'anna@demo.test', name: 'Anna Albers', role: 'user', ext: '101' },
      { email: 'ben@demo.test', name: 'Ben Brandt', role: 'user', ext: '102' },
    ],
    contacts: [
      {
        display_name: 'Petra Schneider',
        first_name: 'Petra',
        last_name: 'Schneider',
        organization_name: 'Schneider Haustechnik GmbH',
        job_title: 'Geschäftsführerin',
        relationship_type: 'customer',
        birthday: '1971-06-14',
        phones: [
          { label: 'direct', number_raw: '030 23125 101', number_e164: '+493023125101', number_formatted: '030 23125101', is_primary: true },
          { label: 'main', number_raw: '030 23125 100', number_e164: '+493023125100', number_formatted: '030 23125100' },
        ],
      },
      {
        display_name: 'Karl Weber',
        first_name: 'Karl',
        last_name: 'Weber',
        organization_name: 'Weber Elektro KG',
        job_title: 'Vertrieb',
        relationship_type: 'supplier',
        phones: [{ label: 'work', number_raw: '+49 69 90009 250', number_e164: '+496990009250', number_formatted: '069 90009250', is_primary: true }],
      },
      {
        contact_type: 'organization',
        display_name: 'Hausverwaltung Möller',
        organization_name: 'Hausverwaltung Möller GmbH & Co. KG',
        relationship_type: 'partner',
        phones: [
          { label: 'main', number_raw: '040 66969 300', number_e164: '+494066969300', number_formatted: '040 66969300', is_primary: true },
          { label: 'fax', number_raw: '040 66969 301', number_e164: '+494066969301', number_formatted: '040 66969301' },
        ],
      },
      {
        // Typed in by hand: no E.164 form stored.
        display_name: 'Jana Krüger',
        first_name: 'Jana',
        last_name: 'Krüger',
        relationship_type: 'private',
        phones: [{ label: 'home', number_raw: '0221 / 4710-123' }],
      },
    ],
    // Played by the service: its camera is the one linked to its number below.
    doorStations: [{ number: '190', display_name: 'Haustür', intercom_open_code: '1', door_opener: 'Relais 1' }],
    // Played by the service (cameras.ts): one is the door station's, one
    // sends single pictures only, and one gives no picture at all.
    cameras: [
      { name: 'Haustür', source: 'door', has_stream: true, linked_intercom_number: '190' },
      { name: 'Lager', source: 'bars', has_stream: true },
      { name: 'Parkplatz', source: 'bars', has_stream: false },
      { name: 'Hof', source: 'unplugged', has_stream: true },
    ],
  },
  {
    name: 'Nordlicht KG',
    slug: 'nord',
    modules: ['alerts'],
    users: [{ email: 'clara@nord.test', name: 'Clara Claussen', role: 'user', ext: '101' }],
    contacts: [
      {
        display_name: 'Olaf Hansen',
        first_name: 'Olaf',
        last_name: 'Hansen',
        organization_name: 'Hansen Bau GmbH',
        relationship_type: 'customer',
        phones: [{ label: 'work', number_raw: '030 23125 101', number_e164: '+493023125101', is_primary: true }],
      },
      {
        display_name: 'Frieda Jensen',
        first_name: 'Frieda',
        last_name: 'Jensen',
        relationship_type: 'supplier',
        phones: [{ label: 'mobile', number_raw: '089 99998 777', number_e164: '+498999998777' }],
      },
    ],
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

  const voicemailAudio = await demoVoicemailAudio();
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
        createSipAccount(db, subscribers, { id: userId, tenant_id: tenantId, ext: u.ext, name: u.name }, tenantSipDomain(t.slug, sipBaseDomain));
      }
      for (const c of t.contacts) insertContact(db, tenantId, c, created);
      // Before the door stations, which show their linked camera.
      for (const c of t.cameras ?? []) insertCamera(db, tenantId, c, now);
      for (const s of t.doorStations ?? []) insertDemoDoorStation(db, tenantId, s);
      seedRouting(db, tenantId, t.slug);
      seedLines(db, tenantId, t.slug);
      seedVoicemail(db, tenantId, t.slug, voicemailAudio, now);
      if (t.modules.includes('chat')) seedChat(db, tenantId, now);
      if (t.modules.includes('meetings')) seedDemoMeeting(db, tenantId, now);
      seedNotifications(db, tenantId, t.slug, now);
      seedSmartHome(db, tenantId, t.slug);
    }
  })();
  return true;
}
