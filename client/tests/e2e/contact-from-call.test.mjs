// A contact made from a ringing call: an outside number nobody knows calls
// Anna through the real registrar, her call row offers "Anlegen", the data
// sheet opens for the number, the contact is created through it, and the row
// then offers "Kontakt"; the next call from the number rings under the new
// name. The outside line is a SIP account whose user part is a full number,
// as a trunk's would be, driven by the service tests' small SIP client.
// Kamailio and the stand-in service on loopback, inside a private network
// namespace (the file re-runs itself under `unshare -n`).
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../../../tests/e2e/lib/proc.mjs';
import { press, recoveringSteps, row, rowsOf, waitRows } from './lib/call-rows.mjs';
import { exitOnStopSignals, inPrivateNetwork, privateNetworkUnavailable, runInPrivateNetwork } from './lib/netns.mjs';
import { COMPANY_SIP_DOMAIN, serviceModule, startTelephony } from './lib/telephony.mjs';

// From the range kept free for fiction, and in no contact of the demo data.
const OUTSIDE = '03023125199';
const SHEET = { name: 'Kontakt-Datenblatt' };
/** How long a call may ring before the outside line gives up waiting for Anna's answer. */
const RING_MS = 60000;

/**
 * An outside line: a subscriber with the number as its user part and no
 * name (the callee sees only the number), written into the table Kamailio
 * reads, as the service writes its users' accounts.
 */
async function outsideLine(sipDb, wsUrl) {
  const { SubscriberTable } = await serviceModule('src/sip-accounts.ts');
  const table = new SubscriberTable(sipDb);
  try {
    table.put(OUTSIDE, COMPANY_SIP_DOMAIN, 'trunk-pw', '');
  } finally {
    table.close();
  }
  const { SipWsClient } = await serviceModule('test/sip-ws.ts');
  const line = await SipWsClient.connect(wsUrl, OUTSIDE, 'trunk-pw', COMPANY_SIP_DOMAIN);
  // The client waits 3 s for a final answer; here a call rings while Anna fills in the sheet.
  line.final = (cseq) => line.next((m) => m.status !== null && m.status >= 200 && m.headers.get('cseq')?.[0]?.startsWith(`${cseq} `), RING_MS);
  return line;
}

/** A request of the signed-in page to the service's API; resolves with {status, body}. */
function api(p, url) {
  return p.page.evaluate(async (url) => {
    const res = await fetch(url, { credentials: 'include' });
    return { status: res.status, body: await res.json() };
  }, url);
}

const text = (locator) => locator.innerText().then((t) => t.trim());

function suite() {
  let tel;
  let anna;
  let line;
  let ringing = null;

  before(async () => {
    tel = await startTelephony({ phones: { anna: 'anna@demo.test' } });
    anna = tel.phones.anna;
    line = await outsideLine(tel.sipDb, tel.kamailio.wsUrl);
  });

  after(async () => {
    line?.close();
    await ringing?.catch(() => undefined);
    await tel?.stop();
  });

  /** The outside line calls Anna's extension; resolves once her page lists the ringing call. */
  async function ringAnna() {
    ringing = line.invite('101');
    ringing.catch(() => undefined);
    await waitRows(anna, ['in ringing']);
  }

  /** Anna refuses the call; the outside line hears a final refusal. */
  async function refuse() {
    await press(anna, 'Ablehnen');
    const { answer } = await ringing;
    ringing = null;
    assert.ok(answer.status >= 400, answer.firstLine);
    await waitRows(anna, []);
  }

  // A failed step leaves its call ringing: refused, so that the next one starts without calls.
  const step = recoveringSteps({ test, afterEach }, async () => {
    for (let n = (await rowsOf(anna)).length; n > 0; n--) await press(anna, 'Ablehnen').catch(() => undefined);
    await ringing?.catch(() => undefined);
    ringing = null;
    await waitRows(anna, []);
  });

  describe('a contact from an unknown caller', () => {
    step('the ringing call offers "Anlegen"; the sheet creates the contact for the number and the row turns to "Kontakt"', async () => {
      const { page } = anna;
      await ringAnna();
      const call = row(anna);
      assert.equal(await text(call.locator('.call-card-name')), OUTSIDE);
      await call.getByRole('button', { name: 'Anlegen', exact: true }).click();

      const sheet = page.getByRole('dialog', SHEET);
      await sheet.getByRole('button', { name: 'Kontakt anlegen' }).waitFor();
      assert.ok(await sheet.locator('input').evaluateAll((els, n) => els.some((e) => e.value === n), OUTSIDE), 'the number in the sheet');
      await sheet.getByLabel('Vorname').fill('Erika');
      await sheet.getByLabel('Nachname').fill('Muster');
      await sheet.getByRole('button', { name: 'Kontakt anlegen' }).click();
      await sheet.getByText(/^Kontakt angelegt/).waitFor();
      await sheet.getByRole('button', { name: 'Bearbeiten', exact: true }).waitFor();

      const found = await api(anna, `/api/contacts?q=${OUTSIDE}&limit=8`);
      assert.equal(found.status, 200);
      const mine = found.body.contacts.filter((c) => c.display_name === 'Erika Muster');
      assert.equal(mine.length, 1, JSON.stringify(found.body));
      assert.ok(
        mine[0].phones.some((p) => [p.number_raw, p.number_e164].some((n) => String(n ?? '').replace(/\D/g, '').endsWith('3023125199'))),
        JSON.stringify(mine[0].phones),
      );

      await call.getByRole('button', { name: 'Kontakt', exact: true }).waitFor();
      assert.equal(await call.getByRole('button', { name: 'Anlegen', exact: true }).count(), 0);
      await waitFor(async () => (await text(call.locator('.call-card-name'))) === 'Erika Muster', { timeoutMs: 5000, what: 'the row named after the new contact' });
      await sheet.getByRole('button', { name: 'Zurück' }).click();
      await refuse();
    });

    step('the next call from the number rings under the new name and opens its contact', async () => {
      const { page } = anna;
      await ringAnna();
      const call = row(anna);
      await waitFor(async () => (await text(call.locator('.call-card-name'))) === 'Erika Muster', { timeoutMs: 5000, what: 'the ringing card named' });
      assert.equal(await text(call.locator('.call-card-number')), OUTSIDE);
      await call.getByRole('button', { name: 'Kontakt', exact: true }).click();
      const sheet = page.getByRole('dialog', SHEET);
      await sheet.getByRole('button', { name: 'Bearbeiten', exact: true }).waitFor();
      await sheet.getByText('Erika Muster').first().waitFor();
      assert.equal(await sheet.getByRole('button', { name: 'Kontakt anlegen' }).count(), 0);
      await sheet.getByRole('button', { name: 'Zurück' }).click();
      await refuse();
    });
  });
}

if (!inPrivateNetwork()) {
  const unavailable = privateNetworkUnavailable();
  if (unavailable) describe('a contact from an unknown caller', { skip: unavailable }, () => {});
  else process.exitCode = await runInPrivateNetwork(import.meta.url);
} else {
  exitOnStopSignals();
  suite();
}
