import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { CallNotices } from '../src/call-notices.ts';
import { ContactStore } from '../src/contacts.ts';
import { CompanyLines, type CallReport } from '../src/telephony.ts';
import { Browser, startService, type LiveSocket, type Running } from './helpers.ts';

let svc: Running;
before(async () => {
  svc = await startService();
});
after(() => svc.close());

/** Applies reports as the telephony feed does: legs before and after go to the notices. */
function feed(tenantId: number, lines: CompanyLines, notices: CallNotices, reports: CallReport[]): void {
  for (const r of reports) {
    const before = new Map([...(lines.calls.get(r.call)?.legs.values() ?? [])].map((l) => [l.ext, l.side]));
    lines.apply(r);
    notices.legsChanged(tenantId, before, lines.calls.get(r.call), r.call);
  }
}

const calls = (live: LiveSocket) => live.messages.filter((m) => m.type.startsWith('call.'));
const settle = () => new Promise((r) => setTimeout(r, 100));

describe('call notices to the users of an extension', () => {
  test('an outside caller in the address book is named; a group call ends for the members who did not answer', async () => {
    const admin = await new Browser(svc.base).login('admin@demo.test');
    const anna = await new Browser(svc.base).login('anna@demo.test');
    const clara = await new Browser(svc.base).login('clara@nord.test');
    const created = await anna.post('/api/contacts', {
      display_name: 'Jana Jork',
      organization_name: 'Jork Logistik',
      phones: [{ raw: '0421 555 0101' }],
    });
    assert.equal(created.status, 200);
    const tenantId = (await anna.get('/api/me')).body.tenant.id as number;
    const [adminLive, annaLive, claraLive] = await Promise.all([admin.openLive(), anna.openLive(), clara.openLive()]);

    const lines = new CompanyLines();
    const notices = new CallNotices(svc.db, svc.ctx.live, new ContactStore(svc.db, Date.now));
    const base = { call: 'g1', from: '04215550101', to: '200', at: 0 };
    feed(tenantId, lines, notices, [
      { ev: 'start', ...base },
      { ev: 'ring', ...base, ext: '100' },
      { ev: 'ring', ...base, ext: '101' },
    ]);
    const incoming = {
      type: 'call.incoming',
      contact: { display_name: 'Jana Jork', id: created.body.id, organization_name: 'Jork Logistik' },
      phone_e164: '+494215550101',
      phone_raw: '04215550101',
      subsystem_ref: 'g1',
    };
    assert.deepEqual(await annaLive.next((m) => m.type === 'call.incoming'), incoming);
    assert.deepEqual(await adminLive.next((m) => m.type === 'call.incoming'), incoming);

    // Admin answers: Anna's phone stops ringing, her display goes.
    feed(tenantId, lines, notices, [{ ev: 'answer', ...base, ext: '100' }]);
    assert.deepEqual(await annaLive.next((m) => m.type === 'call.ended'), { type: 'call.ended', subsystem_ref: 'g1' });
    await settle();
    assert.deepEqual(calls(adminLive), []);

    feed(tenantId, lines, notices, [{ ev: 'end', call: 'g1', at: 0 }]);
    assert.deepEqual(await adminLive.next((m) => m.type === 'call.ended'), { type: 'call.ended', subsystem_ref: 'g1' });
    await settle();
    assert.deepEqual([...calls(annaLive), ...calls(adminLive), ...calls(claraLive)], []);
    for (const l of [adminLive, annaLive, claraLive]) l.close();
  });
});
