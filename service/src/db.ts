import Database from 'better-sqlite3';
import { randomToken } from './secrets.ts';

export type Db = Database.Database;

// One file, one schema version. Later modules add their tables here.
const SCHEMA = `
CREATE TABLE IF NOT EXISTS tenants (
  id          INTEGER PRIMARY KEY,
  name        TEXT NOT NULL,
  slug        TEXT NOT NULL UNIQUE,
  created_at  TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS tenant_modules (
  tenant_id   INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  module      TEXT NOT NULL,
  PRIMARY KEY (tenant_id, module)
);
CREATE TABLE IF NOT EXISTS users (
  id                 INTEGER PRIMARY KEY,
  tenant_id          INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  email              TEXT NOT NULL UNIQUE,
  name               TEXT NOT NULL,
  role               TEXT NOT NULL CHECK (role IN ('user', 'tenant_admin', 'orv_operator', 'orv_admin')),
  ext                TEXT,
  display_extension  TEXT,
  password_hash      TEXT,
  presence           TEXT NOT NULL DEFAULT 'offline',
  created_at         TEXT NOT NULL,
  UNIQUE (tenant_id, ext)
);
CREATE TABLE IF NOT EXISTS sip_accounts (
  user_id    INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  tenant_id  INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  username   TEXT NOT NULL,
  password   TEXT NOT NULL,
  UNIQUE (tenant_id, username)
);
CREATE TABLE IF NOT EXISTS sessions (
  id_hash     TEXT PRIMARY KEY,
  user_id     INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  tenant_id   INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  created_at  INTEGER NOT NULL,
  expires_at  INTEGER NOT NULL
);
-- Every code a user asked for stays valid until it expires, is used or is
-- burnt by too many wrong ones: a new request does not take away the one
-- the owner is typing. attempts: wrong codes since the oldest live code.
CREATE TABLE IF NOT EXISTS login_codes (
  id          INTEGER PRIMARY KEY,
  user_id     INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  code_hash   TEXT NOT NULL,
  expires_at  INTEGER NOT NULL,
  attempts    INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS login_codes_user ON login_codes (user_id);
CREATE TABLE IF NOT EXISTS login_requests (
  user_id  INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  at       INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS login_requests_user ON login_requests (user_id, at);
-- session_hash: the session that created a pairing code (kind 'qr').
CREATE TABLE IF NOT EXISTS login_tokens (
  token_hash    TEXT PRIMARY KEY,
  user_id       INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind          TEXT NOT NULL CHECK (kind IN ('link', 'qr')),
  expires_at    INTEGER NOT NULL,
  session_hash  TEXT
);
CREATE TABLE IF NOT EXISTS devices (
  id           INTEGER PRIMARY KEY,
  tenant_id    INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  user_id      INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  device_id    TEXT NOT NULL,
  platform     TEXT NOT NULL,
  app          TEXT,
  app_version  TEXT,
  push_token   TEXT,
  voip_token   TEXT,
  updated_at   TEXT NOT NULL,
  UNIQUE (user_id, device_id)
);
CREATE TABLE IF NOT EXISTS contacts (
  id                 INTEGER PRIMARY KEY,
  tenant_id          INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  rev                INTEGER NOT NULL DEFAULT 1,
  contact_type       TEXT NOT NULL DEFAULT 'person' CHECK (contact_type IN ('person', 'organization')),
  display_name       TEXT NOT NULL,
  first_name         TEXT,
  last_name          TEXT,
  organization_name  TEXT,
  job_title          TEXT,
  relationship_type  TEXT NOT NULL DEFAULT 'unknown',
  notes              TEXT,
  created_at         TEXT NOT NULL,
  website            TEXT,
  birthday           TEXT,
  origin_source      TEXT,
  -- The photo's file in the service's data folder (named from ids) and its type.
  photo_file         TEXT,
  photo_type         TEXT
);
CREATE INDEX IF NOT EXISTS contacts_tenant ON contacts (tenant_id);
-- match_key: the number in the form callers are compared in (see phoneMatchKey).
CREATE TABLE IF NOT EXISTS contact_phones (
  id                INTEGER PRIMARY KEY,
  contact_id        INTEGER NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
  label             TEXT NOT NULL DEFAULT 'other',
  number_raw        TEXT NOT NULL,
  number_e164       TEXT,
  number_formatted  TEXT,
  is_primary        INTEGER NOT NULL DEFAULT 0,
  match_key         TEXT
);
CREATE INDEX IF NOT EXISTS contact_phones_match ON contact_phones (match_key);
CREATE INDEX IF NOT EXISTS contact_phones_contact ON contact_phones (contact_id);
-- email_key: the address lower-cased, as addresses are compared.
CREATE TABLE IF NOT EXISTS contact_emails (
  id          INTEGER PRIMARY KEY,
  contact_id  INTEGER NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
  label       TEXT NOT NULL DEFAULT 'other',
  email       TEXT NOT NULL,
  email_key   TEXT NOT NULL,
  is_primary  INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS contact_emails_key ON contact_emails (email_key);
CREATE INDEX IF NOT EXISTS contact_emails_contact ON contact_emails (contact_id);
CREATE TABLE IF NOT EXISTS contact_addresses (
  id          INTEGER PRIMARY KEY,
  contact_id  INTEGER NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
  label       TEXT NOT NULL DEFAULT 'work',
  street      TEXT,
  zip         TEXT,
  city        TEXT,
  country     TEXT
);
CREATE INDEX IF NOT EXISTS contact_addresses_contact ON contact_addresses (contact_id);
CREATE TABLE IF NOT EXISTS contact_links (
  id           INTEGER PRIMARY KEY,
  contact_id   INTEGER NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
  system       TEXT NOT NULL,
  external_id  TEXT,
  external_url TEXT
);
CREATE INDEX IF NOT EXISTS contact_links_contact ON contact_links (contact_id);
-- Callers the company's phones refuse; match_key as in contact_phones.
CREATE TABLE IF NOT EXISTS blocked_numbers (
  id          INTEGER PRIMARY KEY,
  tenant_id   INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  number      TEXT NOT NULL,
  match_key   TEXT NOT NULL,
  label       TEXT,
  created_at  TEXT NOT NULL,
  UNIQUE (tenant_id, match_key)
);
-- Door intercom stations. snapshot_token: the secret part of the address of
-- the still picture of a station the service itself plays (demo stations,
-- whose door calls keep that picture), else null.
-- door_opener: the station's relay output the service switches to open the
-- door; null when the service cannot open it.
-- sip_password: the station's own SIP account (user name: its number), with
-- which it registers and rings like any phone; null for a station that does
-- not register with the company's registrar.
CREATE TABLE IF NOT EXISTS door_stations (
  id                    INTEGER PRIMARY KEY,
  tenant_id             INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  number                TEXT NOT NULL,
  display_name          TEXT NOT NULL,
  intercom_video_url    TEXT,
  intercom_stream_type  TEXT,
  intercom_open_code    TEXT,
  snapshot_token        TEXT UNIQUE,
  door_opener           TEXT,
  sip_password          TEXT,
  UNIQUE (tenant_id, number)
);
-- Doors opened through the service, by whom.
CREATE TABLE IF NOT EXISTS door_openings (
  id          INTEGER PRIMARY KEY,
  tenant_id   INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  station_id  INTEGER NOT NULL REFERENCES door_stations(id) ON DELETE CASCADE,
  user_id     INTEGER REFERENCES users(id) ON DELETE SET NULL,
  opened_at   TEXT NOT NULL
);
-- A company's cameras. access_token: the secret part of the camera's picture
-- addresses, which are fetched without a session. source: what the stand-in
-- plays as the camera (cameras.ts). last_check_ok: whether the last attempt
-- to get a picture got one (null: never tried).
CREATE TABLE IF NOT EXISTS cameras (
  id                      INTEGER PRIMARY KEY,
  tenant_id               INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  name                    TEXT NOT NULL,
  access_token            TEXT NOT NULL UNIQUE,
  has_stream              INTEGER NOT NULL DEFAULT 0,
  linked_intercom_number  TEXT,
  source                  TEXT NOT NULL CHECK (source IN ('bars', 'door', 'unplugged')),
  last_check_ok           INTEGER,
  last_checked_at         TEXT
);
CREATE INDEX IF NOT EXISTS cameras_tenant ON cameras (tenant_id, id);
-- A user's reachability as the telephone system applies it (a row once the
-- user changed anything; no row means every default). ring_seconds null: the
-- system's default ring time. clip: an own number, 'anonymous', or null for
-- the line's standard number. mobile_e164: the mobile phone the parallel
-- call goes to, when one is on file.
CREATE TABLE IF NOT EXISTS call_routing (
  user_id       INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  tenant_id     INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  dnd           INTEGER NOT NULL DEFAULT 0,
  parallel      INTEGER NOT NULL DEFAULT 1,
  voicemail     INTEGER NOT NULL DEFAULT 1,
  mobile_ring   INTEGER NOT NULL DEFAULT 0,
  mobile_e164   TEXT,
  clip          TEXT,
  ring_seconds  INTEGER,
  bob           INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS call_forwards (
  user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  tenant_id  INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  type       TEXT NOT NULL CHECK (type IN ('always', 'busy', 'noanswer')),
  target     TEXT NOT NULL,
  PRIMARY KEY (user_id, type)
);
-- The numbers a user may present as caller (E.164).
CREATE TABLE IF NOT EXISTS user_numbers (
  id           INTEGER PRIMARY KEY,
  user_id      INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  tenant_id    INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  e164         TEXT NOT NULL,
  label        TEXT,
  description  TEXT,
  UNIQUE (user_id, e164)
);
-- The company's call targets besides its extensions: the operator, ring
-- groups, queues, announcements, the AI secretariat. Members ring when a
-- call reaches the number, those logged in.
CREATE TABLE IF NOT EXISTS call_targets (
  id         INTEGER PRIMARY KEY,
  tenant_id  INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  number     TEXT NOT NULL,
  name       TEXT NOT NULL,
  kind       TEXT NOT NULL CHECK (kind IN ('operator', 'ring_group', 'queue', 'announcement', 'ai_secretariat')),
  UNIQUE (tenant_id, number)
);
CREATE TABLE IF NOT EXISTS call_target_members (
  target_id  INTEGER NOT NULL REFERENCES call_targets(id) ON DELETE CASCADE,
  user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  logged_in  INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (target_id, user_id)
);
-- The company's outgoing lines; a client dials a line's prefix in front of
-- the number (an empty prefix: the standard line).
CREATE TABLE IF NOT EXISTS call_lines (
  id         INTEGER PRIMARY KEY,
  tenant_id  INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  prefix     TEXT NOT NULL,
  label      TEXT NOT NULL,
  position   INTEGER NOT NULL DEFAULT 0,
  UNIQUE (tenant_id, prefix)
);
CREATE TABLE IF NOT EXISTS recording_policies (
  tenant_id  INTEGER PRIMARY KEY REFERENCES tenants(id) ON DELETE CASCADE,
  mode       TEXT NOT NULL,
  announce   INTEGER NOT NULL DEFAULT 0
);
-- One row per call of the company, written from what the registrar saw
-- (call_ref: its call id) or posted by a client that recorded a call.
-- from_number/to_number: the caller and the number dialled; source_ext: the
-- extension that dialled (null for an outside caller); dest_ext: the
-- extension the call was for. Times are server time stamps (UTC text), so
-- that the page cursor (started_at, id) compares exactly what clients see.
-- shown: the caller's number as the called side saw it ('anonymous', a
-- presented number, or null for the extension itself).
-- live: the call still runs. search_text: numbers and names folded, for q.
CREATE TABLE IF NOT EXISTS interactions (
  id                INTEGER PRIMARY KEY,
  tenant_id         INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  call_ref          TEXT,
  interaction_uuid  TEXT,
  direction         TEXT NOT NULL CHECK (direction IN ('in', 'out')),
  from_number       TEXT NOT NULL DEFAULT '',
  shown             TEXT,
  to_number         TEXT NOT NULL DEFAULT '',
  match_key         TEXT,
  contact_id        INTEGER REFERENCES contacts(id) ON DELETE SET NULL,
  line_name         TEXT,
  source_ext        TEXT,
  dest_ext          TEXT,
  answered_by_ext   TEXT,
  started_at        TEXT NOT NULL,
  answered_at       TEXT,
  ended_at          TEXT,
  duration_sec      INTEGER,
  live              INTEGER NOT NULL DEFAULT 0,
  created_by        INTEGER REFERENCES users(id) ON DELETE SET NULL,
  search_text       TEXT NOT NULL DEFAULT '',
  recording_file    TEXT,
  recording_at      INTEGER,
  transcript        TEXT,
  summary           TEXT,
  ai_note           TEXT
);
-- Pages and searches walk this index newest first and stop after a page;
-- it carries what the filters read, so a search that matches little reads
-- the index rather than every row.
CREATE INDEX IF NOT EXISTS interactions_page ON interactions (tenant_id, started_at DESC, id DESC, live, contact_id, search_text);
CREATE INDEX IF NOT EXISTS interactions_key ON interactions (tenant_id, match_key, started_at DESC);
CREATE INDEX IF NOT EXISTS interactions_contact ON interactions (tenant_id, contact_id, started_at DESC);
CREATE UNIQUE INDEX IF NOT EXISTS interactions_call ON interactions (tenant_id, call_ref);
CREATE UNIQUE INDEX IF NOT EXISTS interactions_uuid ON interactions (tenant_id, interaction_uuid);
CREATE INDEX IF NOT EXISTS interactions_recorded ON interactions (recording_at) WHERE recording_at IS NOT NULL;
-- Substring search over search_text: a search that matches few calls finds
-- them here instead of reading the whole list.
CREATE VIRTUAL TABLE IF NOT EXISTS interactions_fts USING fts5(search_text, content='interactions', content_rowid='id', tokenize='trigram');
CREATE TRIGGER IF NOT EXISTS interactions_fts_insert AFTER INSERT ON interactions BEGIN
  INSERT INTO interactions_fts (rowid, search_text) VALUES (new.id, new.search_text);
END;
CREATE TRIGGER IF NOT EXISTS interactions_fts_delete AFTER DELETE ON interactions BEGIN
  INSERT INTO interactions_fts (interactions_fts, rowid, search_text) VALUES ('delete', old.id, old.search_text);
END;
CREATE TRIGGER IF NOT EXISTS interactions_fts_update AFTER UPDATE OF search_text ON interactions BEGIN
  INSERT INTO interactions_fts (interactions_fts, rowid, search_text) VALUES ('delete', old.id, old.search_text);
  INSERT INTO interactions_fts (rowid, search_text) VALUES (new.id, new.search_text);
END;
-- Door-bell pictures of a door call, numbered from 1.
CREATE TABLE IF NOT EXISTS interaction_door_shots (
  interaction_id  INTEGER NOT NULL REFERENCES interactions(id) ON DELETE CASCADE,
  n               INTEGER NOT NULL,
  content_type    TEXT NOT NULL,
  bytes           BLOB NOT NULL,
  PRIMARY KEY (interaction_id, n)
);
-- Voicemail of a user's extension, with its audio (WAV). msg_id numbers a
-- message within its folder, as the telephone system does; a move gives it
-- the next number of the folder it lands in. orig_time: Unix seconds.
CREATE TABLE IF NOT EXISTS voicemail_messages (
  id         INTEGER PRIMARY KEY,
  tenant_id  INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  folder     TEXT NOT NULL CHECK (folder IN ('INBOX', 'Old')),
  msg_id     INTEGER NOT NULL,
  callerid   TEXT NOT NULL,
  orig_time  INTEGER NOT NULL,
  duration   INTEGER NOT NULL,
  audio      BLOB NOT NULL,
  UNIQUE (user_id, folder, msg_id)
);
-- Mailbox greetings; text is the typed text of a synthesised one. The
-- partial index keeps one active greeting per user and slot.
CREATE TABLE IF NOT EXISTS voicemail_greetings (
  id          INTEGER PRIMARY KEY,
  tenant_id   INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  user_id     INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  slot        TEXT NOT NULL,
  title       TEXT NOT NULL,
  text        TEXT,
  is_active   INTEGER NOT NULL DEFAULT 0,
  audio       BLOB NOT NULL,
  created_at  TEXT NOT NULL,
  pushed_at   TEXT
);
CREATE INDEX IF NOT EXISTS voicemail_greetings_user ON voicemail_greetings (user_id);
CREATE UNIQUE INDEX IF NOT EXISTS voicemail_greetings_active ON voicemail_greetings (user_id, slot) WHERE is_active = 1;
-- Notices of the hub for one user; read_at: none while unread.
CREATE TABLE IF NOT EXISTS notifications (
  id          INTEGER PRIMARY KEY,
  tenant_id   INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  user_id     INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title       TEXT,
  body        TEXT,
  level       TEXT NOT NULL DEFAULT 'info',
  url         TEXT,
  created_at  TEXT NOT NULL,
  read_at     TEXT
);
CREATE INDEX IF NOT EXISTS notifications_user ON notifications (user_id, created_at DESC, id DESC);
-- Feedback tickets (feedback.ts), numbered per company from 1; context is
-- the client's JSON, screenshot a checked JPEG.
CREATE TABLE IF NOT EXISTS feedback_tickets (
  id                 INTEGER PRIMARY KEY,
  tenant_id          INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  nr                 INTEGER NOT NULL,
  user_id            INTEGER REFERENCES users(id) ON DELETE SET NULL,
  typ                TEXT NOT NULL CHECK (typ IN ('bug', 'feature', 'frage')),
  titel              TEXT NOT NULL,
  beschreibung       TEXT NOT NULL DEFAULT '',
  context            TEXT NOT NULL DEFAULT '{}',
  screenshot         BLOB,
  screenshot_width   INTEGER,
  screenshot_height  INTEGER,
  created_at         TEXT NOT NULL,
  UNIQUE (tenant_id, nr)
);
-- The channels a push device does not announce.
CREATE TABLE IF NOT EXISTS device_notify_off (
  device_id  INTEGER NOT NULL REFERENCES devices(id) ON DELETE CASCADE,
  channel    TEXT NOT NULL CHECK (channel IN ('whatsapp', 'chat')),
  PRIMARY KEY (device_id, channel)
);
-- Company chat. Members are colleagues (member_typ 'user', users.id) or
-- customers ('enduser', contacts.id); customers have no read state of their
-- own. Chat times are local wall-clock text, as the chat's clients read them.
-- A deleted message keeps its row (geloescht_am) with its content cleared.
CREATE TABLE IF NOT EXISTS chat_conversations (
  id             INTEGER PRIMARY KEY,
  tenant_id      INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  typ            TEXT NOT NULL CHECK (typ IN ('direkt', 'gruppe', 'broadcast')),
  name           TEXT,
  icon_emoji     TEXT,
  wa_account_id  INTEGER REFERENCES chat_wa_accounts(id) ON DELETE CASCADE,
  wa_peer_e164   TEXT,
  created_at     TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS chat_conversations_tenant ON chat_conversations (tenant_id);
CREATE TABLE IF NOT EXISTS chat_members (
  conversation_id  INTEGER NOT NULL REFERENCES chat_conversations(id) ON DELETE CASCADE,
  member_typ       TEXT NOT NULL CHECK (member_typ IN ('user', 'enduser')),
  member_id        INTEGER NOT NULL,
  rolle            TEXT NOT NULL DEFAULT 'mitglied',
  last_read_id     INTEGER NOT NULL DEFAULT 0,
  stumm_bis        TEXT,
  draft            TEXT,
  PRIMARY KEY (conversation_id, member_typ, member_id)
);
CREATE INDEX IF NOT EXISTS chat_members_member ON chat_members (member_typ, member_id);
CREATE TABLE IF NOT EXISTS chat_messages (
  id               INTEGER PRIMARY KEY,
  conversation_id  INTEGER NOT NULL REFERENCES chat_conversations(id) ON DELETE CASCADE,
  typ              TEXT NOT NULL CHECK (typ IN ('text', 'bild', 'audio', 'datei', 'system')),
  inhalt           TEXT,
  sender_typ       TEXT NOT NULL,
  sender_id        INTEGER,
  gesendet_am      TEXT NOT NULL,
  geloescht_am     TEXT,
  reply_to_id      INTEGER REFERENCES chat_messages(id) ON DELETE SET NULL,
  datei_path       TEXT,
  datei_name       TEXT,
  datei_mime       TEXT,
  datei_size       INTEGER
);
CREATE INDEX IF NOT EXISTS chat_messages_conversation ON chat_messages (conversation_id, id);
CREATE TABLE IF NOT EXISTS chat_reactions (
  message_id  INTEGER NOT NULL REFERENCES chat_messages(id) ON DELETE CASCADE,
  user_id     INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  emoji       TEXT NOT NULL,
  PRIMARY KEY (message_id, user_id, emoji)
);
-- Chat attachments, kept per company. path is the name the client asks
-- for; the picture's thumbnail is found under the same path with "_thumb"
-- before the extension. mime is what the bytes were checked to be.
CREATE TABLE IF NOT EXISTS chat_files (
  id               INTEGER PRIMARY KEY,
  tenant_id        INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  conversation_id  INTEGER NOT NULL REFERENCES chat_conversations(id) ON DELETE CASCADE,
  uploaded_by      INTEGER REFERENCES users(id) ON DELETE SET NULL,
  path             TEXT NOT NULL UNIQUE,
  name             TEXT NOT NULL,
  mime             TEXT NOT NULL,
  size             INTEGER NOT NULL,
  bytes            BLOB NOT NULL,
  thumb            BLOB,
  thumb_mime       TEXT,
  created_at       TEXT NOT NULL
);
-- Polls of WhatsApp conversations: the message carries the question as
-- text ("📊 …"); the options and who chose them come from WhatsApp.
CREATE TABLE IF NOT EXISTS chat_wa_polls (
  message_id  INTEGER PRIMARY KEY REFERENCES chat_messages(id) ON DELETE CASCADE,
  question    TEXT NOT NULL,
  multi       INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS chat_wa_poll_options (
  message_id  INTEGER NOT NULL REFERENCES chat_wa_polls(message_id) ON DELETE CASCADE,
  n           INTEGER NOT NULL,
  text        TEXT NOT NULL,
  PRIMARY KEY (message_id, n)
);
CREATE TABLE IF NOT EXISTS chat_wa_poll_votes (
  message_id  INTEGER NOT NULL REFERENCES chat_wa_polls(message_id) ON DELETE CASCADE,
  n           INTEGER NOT NULL,
  voter       TEXT NOT NULL,
  PRIMARY KEY (message_id, n, voter)
);
CREATE TABLE IF NOT EXISTS chat_wa_accounts (
  id         INTEGER PRIMARY KEY,
  tenant_id  INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  label      TEXT NOT NULL,
  self_e164  TEXT NOT NULL
);
-- The company hub's smart devices (smart-home.ts): the systems they come
-- from, the rooms, and each device with its capabilities, its settled state
-- and, while a cover or gate runs or a room warms up, the motion its present
-- state is computed from (JSON: from, to, at in Unix ms). JSON columns are
-- written by the service only.
CREATE TABLE IF NOT EXISTS smart_sources (
  id         INTEGER PRIMARY KEY,
  tenant_id  INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  label      TEXT NOT NULL,
  adapter    TEXT NOT NULL,
  status     TEXT NOT NULL DEFAULT 'ok'
);
CREATE TABLE IF NOT EXISTS smart_rooms (
  id          INTEGER PRIMARY KEY,
  tenant_id   INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  name        TEXT NOT NULL,
  sort_order  INTEGER
);
CREATE TABLE IF NOT EXISTS smart_devices (
  id               INTEGER PRIMARY KEY,
  tenant_id        INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
  source_id        INTEGER NOT NULL REFERENCES smart_sources(id) ON DELETE CASCADE,
  room_id          INTEGER REFERENCES smart_rooms(id) ON DELETE SET NULL,
  name             TEXT NOT NULL,
  device_class     TEXT NOT NULL,
  object_type      TEXT,
  capabilities     TEXT NOT NULL DEFAULT '[]',
  state            TEXT NOT NULL DEFAULT '{}',
  presets          TEXT,
  shows_position   INTEGER NOT NULL DEFAULT 0,
  motion           TEXT
);
CREATE INDEX IF NOT EXISTS smart_devices_tenant ON smart_devices (tenant_id);
`;

// Changes to tables that files from earlier versions already have, in order;
// `user_version` counts those applied. New tables need none: SCHEMA creates them.
const MIGRATIONS: ((db: Db) => void)[] = [
  // SIP user names were "<company>-<extension>" and unique across companies;
  // now they are the extension, unique within the company's own SIP domain.
  (db) => {
    db.exec(`
      CREATE TABLE sip_accounts_new (
        user_id    INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
        tenant_id  INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
        username   TEXT NOT NULL,
        password   TEXT NOT NULL,
        UNIQUE (tenant_id, username)
      );
      INSERT INTO sip_accounts_new (user_id, tenant_id, username, password)
        SELECT s.user_id, s.tenant_id, COALESCE(u.ext, s.username), s.password
        FROM sip_accounts s JOIN users u ON u.id = s.user_id;
      DROP TABLE sip_accounts;
      ALTER TABLE sip_accounts_new RENAME TO sip_accounts;
    `);
  },
  // Several live sign-in codes per user instead of one; pairing codes know
  // the session that made them. Pending codes are dropped: they live minutes.
  (db) => {
    const columns = (table: string) => (db.pragma(`table_info(${table})`) as { name: string }[]).map((c) => c.name);
    if (!columns('login_codes').includes('id')) {
      db.exec(`
        DROP TABLE login_codes;
        CREATE TABLE login_codes (
          id          INTEGER PRIMARY KEY,
          user_id     INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
          code_hash   TEXT NOT NULL,
          expires_at  INTEGER NOT NULL,
          attempts    INTEGER NOT NULL DEFAULT 0
        );
        CREATE INDEX login_codes_user ON login_codes (user_id);
      `);
    }
    if (!columns('login_tokens').includes('session_hash')) db.exec('ALTER TABLE login_tokens ADD COLUMN session_hash TEXT');
  },
  // Contacts became full records: web address, birthday, where they came
  // from, and a photo (the lists of e-mails, addresses and links are new tables).
  (db) => {
    const have = (db.pragma('table_info(contacts)') as { name: string }[]).map((c) => c.name);
    for (const column of ['website', 'birthday', 'origin_source', 'photo_file', 'photo_type']) {
      if (!have.includes(column)) db.exec(`ALTER TABLE contacts ADD COLUMN ${column} TEXT`);
    }
  },
  // The call history's page index carries what searches read, and the
  // substring index takes in the calls written before it existed.
  (db) => {
    db.exec(`
      DROP INDEX IF EXISTS interactions_page;
      CREATE INDEX interactions_page ON interactions (tenant_id, started_at DESC, id DESC, live, contact_id, search_text);
      INSERT INTO interactions_fts (interactions_fts) VALUES ('rebuild');
    `);
  },
  // What the called side saw of the caller's number.
  (db) => {
    const have = (db.pragma('table_info(interactions)') as { name: string }[]).map((c) => c.name);
    if (!have.includes('shown')) db.exec('ALTER TABLE interactions ADD COLUMN shown TEXT');
  },
  // Door stations the service can open.
  (db) => {
    const have = (db.pragma('table_info(door_stations)') as { name: string }[]).map((c) => c.name);
    if (!have.includes('door_opener')) db.exec('ALTER TABLE door_stations ADD COLUMN door_opener TEXT');
  },
  // Door stations with a SIP account of their own. The demo stations the
  // service plays get one, as a fresh database gives them.
  (db) => {
    const have = (db.pragma('table_info(door_stations)') as { name: string }[]).map((c) => c.name);
    if (!have.includes('sip_password')) db.exec('ALTER TABLE door_stations ADD COLUMN sip_password TEXT');
    const demo = db.prepare('SELECT id FROM door_stations WHERE snapshot_token IS NOT NULL AND sip_password IS NULL').all() as { id: number }[];
    const give = db.prepare('UPDATE door_stations SET sip_password = ? WHERE id = ?');
    for (const { id } of demo) give.run(randomToken(15), id);
  },
];

export function openDatabase(file: string): Db {
  const db = new Database(file);
  db.pragma('foreign_keys = ON');
  db.pragma('busy_timeout = 5000');
  if (file !== ':memory:') db.pragma('journal_mode = WAL');
  db.transaction(() => {
    const fresh = !db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'tenants'").get();
    db.exec(SCHEMA);
    const version = fresh ? 0 : (db.pragma('user_version', { simple: true }) as number);
    if (version >= MIGRATIONS.length) return;
    if (!fresh) for (const migrate of MIGRATIONS.slice(version)) migrate(db);
    db.pragma(`user_version = ${MIGRATIONS.length}`);
  })();
  return db;
}

/** Server time stamps: UTC as "YYYY-MM-DD HH:MM:SS". */
export function serverTimestamp(ms: number): string {
  return new Date(ms).toISOString().slice(0, 19).replace('T', ' ');
}
