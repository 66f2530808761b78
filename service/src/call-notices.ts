import type { ContactStore } from './contacts.ts';
import { phoneMatchKey } from './contacts.ts';
import type { Db } from './db.ts';
import type { LiveHub } from './live.ts';
import { callerNameShown, callerNumberShown, type Call, type Leg } from './telephony.ts';

/**
 * Tells users about calls at their extension, wherever the phone rings (the
 * softphone, another device): "call.incoming" when a call starts ringing at
 * the extension, "call.ended" when it is gone from there (ended, or answered
 * by another member of a group).
 */
export class CallNotices {
  readonly #db: Db;
  readonly #live: LiveHub;
  readonly #contacts: ContactStore;

  constructor(db: Db, live: LiveHub, contacts: ContactStore) {
    this.#db = db;
    this.#live = live;
    this.#contacts = contacts;
  }

  /** The legs of one call before a report, to compare with `after` (undefined: the call is gone). */
  legsChanged(tenantId: number, before: ReadonlyMap<string, Leg['side']>, after: Call | undefined, callId: string): void {
    for (const [ext, leg] of after?.legs ?? []) {
      if (leg.side === 'callee' && leg.phase === 'ringing' && !before.has(ext)) this.#incoming(tenantId, ext, after!);
    }
    for (const ext of before.keys()) {
      if (!after?.legs.has(ext)) this.#send(tenantId, ext, { type: 'call.ended', subsystem_ref: callId });
    }
  }

  #incoming(tenantId: number, ext: string, call: Call): void {
    // The notice says no more than the ringing phone shows: a caller who
    // hides his number stays unknown here too.
    const number = callerNumberShown(call);
    const name = callerNameShown(call);
    const key = call.shown === 'anonymous' ? null : phoneMatchKey(number);
    const row = key === null ? undefined : this.#contacts.byMatchKey(tenantId, key)[0];
    let contact: { display_name: unknown; id: unknown; organization_name: unknown } | null = null;
    if (row) {
      const c = this.#contacts.records([row])[0]!;
      contact = { display_name: c.display_name, id: c.id, organization_name: c.organization_name ?? null };
    } else if (name) {
      // A colleague is in no address book; the name the phone system has is who calls.
      contact = { display_name: name, id: null, organization_name: null };
    }
    this.#send(tenantId, ext, {
      type: 'call.incoming',
      contact,
      phone_e164: key?.startsWith('+') ? key : null,
      phone_raw: number,
      subsystem_ref: call.id,
    });
  }

  #send(tenantId: number, ext: string, event: { type: string } & Record<string, unknown>): void {
    const users = this.#db.prepare('SELECT id FROM users WHERE tenant_id = ? AND ext = ?').all(tenantId, ext) as { id: number }[];
    for (const u of users) this.#live.sendToUser(tenantId, u.id, event);
  }
}
