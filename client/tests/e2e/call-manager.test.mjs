// The call manager with real calls between the demo users: the card's
// consultation (swap, connect, return), taking over a colleague's ringing
// call from the panel's board, the board of a third user's conversation under
// each scope, and the panel's accessibility in a running browser. Kamailio and
// the stand-in service on loopback, one Chromium per user, inside a private
// network namespace (the file re-runs itself under `unshare -n`).
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { waitFor } from '../../../tests/e2e/lib/proc.mjs';
import { connect, dial, press, recoveringSteps, row, rowsOf, waitRows } from './lib/call-rows.mjs';
import { exitOnStopSignals, inPrivateNetwork, privateNetworkUnavailable, runInPrivateNetwork } from './lib/netns.mjs';
import { pageApi } from './lib/page-api.mjs';
import { rtpCounters, waitRegistered, waitRtpBothWays } from './lib/phone.mjs';
import { startTelephony } from './lib/telephony.mjs';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const BEN = 'Ben Brandt';
const ADMIN = 'Alex Admin';

const panel = (p) => p.page.locator('.cm-panel');
const boardCards = (p) => p.page.locator('.cm-panel .cm-board li.cm-card');

/** The board's cards as "<name>: <status>", in the panel's order. */
const boardOf = (p) => p.page.$$eval('.cm-panel .cm-board li.cm-card', (els) =>
  els.map((e) => `${e.querySelector('.cm-card-name')?.textContent}: ${e.querySelector('.cm-card-status')?.textContent}`));

async function waitBoard(p, test, what) {
  let last;
  await waitFor(async () => {
    last = await boardOf(p);
    return test(last);
  }, { timeoutMs: 10000, what: () => `${p.email}: board ${what}, seen ${JSON.stringify(last)}` });
  return last;
}

/** Waits until phone `p` lists exactly one established call, whichever way it was set up. */
async function waitOneTalking(p) {
  let last;
  await waitFor(async () => {
    last = await rowsOf(p);
    return last.length === 1 && /^(in|out) established$/.test(last[0]);
  }, { timeoutMs: 10000, what: () => `${p.email}: one established call, seen ${JSON.stringify(last)}` });
}

/** From the card in row `n`: "Rückfrage" to `number`, which rings as a second call. */
async function consult(p, number, n = 0) {
  await press(p, 'Rückfrage', n);
  await row(p, n).getByPlaceholder('NST oder Nummer', { exact: true }).fill(number);
  await press(p, 'verbinden', n);
}

/** Anna talks to Ben and consults the admin, who answers: Ben held, the admin on the consultation card. */
async function consultation({ anna, ben, admin }) {
  await connect(ben, anna, '101');
  await consult(anna, '100');
  await waitRows(anna, ['in established held', 'out ringing']);
  await waitRows(admin, ['in ringing']);
  await press(admin, 'Annehmen');
  await waitRows(anna, ['in established held', 'out established']);
  await waitRows(admin, ['in established']);
}

/** `p` hangs up its only call; every page named ends without calls. */
async function hangUp(p, ...others) {
  await press(p, 'Auflegen');
  await Promise.all([p, ...others].map((q) => waitRows(q, [])));
}

function suite() {
  let tel;
  let phones = {};

  before(async () => {
    tel = await startTelephony({ phones: { anna: 'anna@demo.test', ben: 'ben@demo.test', admin: 'admin@demo.test' } });
    phones = tel.phones;
  });

  after(() => tel?.stop());

  // A failed step can leave calls behind: such pages start over.
  const step = recoveringSteps({ test, afterEach }, async () => {
    for (const p of Object.values(phones)) {
      if ((await rowsOf(p)).length === 0 && (await rtpCounters(p.page)).length === 0) continue;
      await p.page.reload();
      await waitRegistered(p.page);
    }
    await waitFor(async () => (await Promise.all(Object.values(phones).map(rowsOf))).every((r) => r.length === 0), { what: 'every page without calls' });
  });

  describe('the call manager with real calls', () => {
    step('consultation: "Tauschen" changes sides, "Verbinden" leaves the caller talking to the consulted colleague', async () => {
      const { anna, ben, admin } = phones;
      await consultation(phones);
      assert.deepEqual(await rowsOf(ben), ['out established']);

      await press(anna, 'Tauschen', 1);
      await waitRows(anna, ['in established', 'out established held']);
      // The card that talks while the other waits is the consultation card, wherever it sits.
      await press(anna, 'Verbinden', 0);
      await waitRows(anna, []);
      // Joined from this side, the admin may end up the one that placed the replacing call.
      await Promise.all([waitOneTalking(ben), waitOneTalking(admin)]);
      await Promise.all([waitRtpBothWays(ben.page), waitRtpBothWays(admin.page)]);
      assert.deepEqual(await rtpCounters(anna.page), []);
      await hangUp(ben, admin);
    });

    step('"Zurück" ends the consultation and resumes the held caller', async () => {
      const { anna, ben, admin } = phones;
      await consultation(phones);
      await press(anna, 'Zurück', 1);
      await waitRows(admin, []);
      await waitRows(anna, ['in established']);
      await waitRows(ben, ['out established']);
      await Promise.all([waitRtpBothWays(anna.page), waitRtpBothWays(ben.page)]);
      await hangUp(anna, ben);
    });

    step('a ring group colleague\'s ringing call opens the panel with its card; "Heranholen" takes it over', async () => {
      const { anna, ben, admin } = phones;
      // The demo company's "Vertrieb" group joins Anna and Ben: Ben's calls are hers to take.
      const groups = await pageApi(anna, 'GET', '/api/me/ring-groups');
      assert.equal(groups.status, 200);
      assert.ok(groups.body.member_exts?.includes('102'), JSON.stringify(groups.body));
      assert.equal(await panel(anna).count(), 0, 'the panel closed before the call');

      await dial(admin, '102');
      await waitRows(ben, ['in ringing']);
      const board = await waitBoard(anna, (b) => b.length === 1, 'with Ben ringing');
      assert.match(board[0], new RegExp(`^${BEN}: klingelt · `));
      assert.deepEqual(await rowsOf(anna), []);

      // The extension panel offers the same pickup; this is the board card's.
      await boardCards(anna).getByRole('button', { name: `Anruf bei ${BEN} heranholen`, exact: true }).click();
      await waitRows(anna, ['in established']);
      await waitRows(ben, []);
      await waitRows(admin, ['out established']);
      // The card names the caller whose call was taken over, not the pickup dial.
      assert.deepEqual(await anna.page.locator('.call-card-name').allInnerTexts(), ['Alex Admin']);
      await Promise.all([waitRtpBothWays(anna.page), waitRtpBothWays(admin.page)]);
      await hangUp(admin, anna);
    });

    step('a third user\'s conversation: no card under "+ Heranholbare", both parties under "Alles im Haus"', async () => {
      const { anna, ben, admin } = phones;
      await connect(admin, ben, '102');
      // Ben's ringing opened Anna's panel; his answer leaves nothing for her, so it closes again.
      await waitFor(async () => (await panel(anna).count()) === 0, { what: 'Anna\'s panel closed once Ben answered' });

      await anna.page.getByRole('button', { name: 'Call Manager', exact: true }).click();
      await panel(anna).waitFor();
      const scope = (name) => panel(anna).getByRole('button', { name, exact: true });
      assert.equal(await scope('+ Heranholbare').getAttribute('aria-pressed'), 'true');
      await waitFor(async () => (await panel(anna).locator('.cm-empty').textContent()) === 'Aktuell keine Gespräche.', { what: 'the empty text' });
      assert.equal(await boardCards(anna).count(), 0);

      await scope('Alles im Haus').click();
      try {
        const board = await waitBoard(anna, (b) => b.length === 2, 'with both parties');
        // In the extensions' order: the admin's 100 before Ben's 102.
        assert.deepEqual(board, [`${ADMIN}: spricht mit · ${BEN}`, `${BEN}: spricht mit · ${ADMIN}`]);
        assert.equal(await panel(anna).locator('.cm-empty').count(), 0);
      } finally {
        await scope('+ Heranholbare').click();
      }
      await hangUp(ben, admin);
      await waitFor(async () => (await panel(anna).locator('.cm-empty').count()) === 1,
        { what: async () => `the board empty again, panel ${await panel(anna).count()}: ${await panel(anna).innerText().catch(() => '')}` });
      await anna.page.getByRole('button', { name: 'Einklappen', exact: true }).click();
      await panel(anna).waitFor({ state: 'detached' });
    });

    step('the panel with a running and a ringing call: no serious axe finding, and Tab walks each card\'s controls in order', async (t) => {
      const { anna, ben, admin } = phones;
      await connect(ben, anna, '101');
      await dial(admin, '101');
      await waitRows(anna, ['in established', 'in ringing']);

      // Evaluated, not added as a script: the page's policy admits its own scripts only.
      await anna.page.evaluate(fs.readFileSync(AXE, 'utf8'));
      const found = await anna.page.evaluate(async () => {
        const r = await window.axe.run(document.querySelector('.cm-panel'), { resultTypes: ['violations'] });
        return r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
          .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
      });
      assert.deepEqual(found, []);

      for (const n of [0, 1]) {
        const card = row(anna, n).locator('article.call-card');
        const order = await card.evaluate((el) => {
          const focusable = [...el.querySelectorAll('button, input, select, textarea, a[href], [tabindex]')]
            .filter((e) => !e.disabled && e.getAttribute('tabindex') !== '-1' && e.getClientRects().length > 0);
          focusable.forEach((e, i) => e.setAttribute('data-tab-probe', String(i)));
          return focusable.map((e) => e.getAttribute('aria-label') || e.textContent.trim());
        });
        assert.ok(order.length >= 2, `card ${n}: controls ${JSON.stringify(order)}`);
        await card.locator('[data-tab-probe="0"]').focus();
        const reached = [];
        for (let i = 0; i < order.length; i++) {
          if (i > 0) await anna.page.keyboard.press('Tab');
          reached.push(await anna.page.evaluate(() => document.activeElement?.getAttribute('data-tab-probe') ?? document.activeElement?.outerHTML.slice(0, 80)));
        }
        assert.deepEqual(reached, order.map((_, i) => String(i)), `card ${n}: ${JSON.stringify(order)}`);
        t.diagnostic(`card ${n}: ${JSON.stringify(order)}`);
      }

      await press(anna, 'Ablehnen', 1);
      await waitRows(admin, []);
      await hangUp(anna, ben);
    });
  });
}

if (!inPrivateNetwork()) {
  const unavailable = privateNetworkUnavailable();
  if (unavailable) describe('the call manager with real calls', { skip: unavailable }, () => {});
  else process.exitCode = await runInPrivateNetwork(import.meta.url);
} else {
  exitOnStopSignals();
  suite();
}
