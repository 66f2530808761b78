// What the call tests do with a browser phone's call rows: read them, wait
// for them, press their buttons, dial, and read the SIP messages the page saw.
/* global window -- the evaluations run in the page */
import { waitFor } from '../../../../tests/e2e/lib/proc.mjs';
import { waitRtpBothWays } from './phone.mjs';

export const ROW = 'ul.call-list li.call-row';

/** The call rows as "<direction> <state>[ held][ muted]", in table order. */
export function rowsOf(p) {
  return p.page.$$eval(ROW, (els) =>
    els.map((e) => [e.dataset.direction, e.dataset.state, e.dataset.held === 'true' && 'held', e.dataset.muted === 'true' && 'muted'].filter(Boolean).join(' ')));
}

export async function waitRows(p, expected, timeoutMs = 10000) {
  let last;
  await waitFor(async () => {
    last = await rowsOf(p);
    return JSON.stringify(last) === JSON.stringify(expected);
  }, { timeoutMs, what: () => `${p.email}: rows ${JSON.stringify(expected)}, seen ${JSON.stringify(last)}` });
}

export const row = (p, n = 0) => p.page.locator(ROW).nth(n);
export const press = (p, name, n = 0) => row(p, n).getByRole('button', { name, exact: true }).click();

/** Presses the button named `name` in call row `n` of a desktop host's page. */
export async function hostPress(host, name, n = 0) {
  const pressed = await host.evaluate(`(() => {
    const row = document.querySelectorAll(${JSON.stringify(ROW)})[${n}];
    const b = row && [...row.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === ${JSON.stringify(name)});
    if (!b) return false;
    b.click();
    return true;
  })()`);
  if (!pressed) throw new Error(`no button "${name}" in row ${n} of the host page ${host.name}`);
}

/** A calls B's extension, B answers; both established with audio both ways. */
export async function connect(a, b, ext) {
  await dial(a, ext);
  await waitRows(b, ['in ringing']);
  await press(b, 'Annehmen');
  await waitRows(b, ['in established']);
  await waitRows(a, ['out established']);
  await Promise.all([waitRtpBothWays(a.page), waitRtpBothWays(b.page)]);
}

/** Dials from the top bar's field; the button dials the text as typed, whatever the suggestions. */
export async function dial(p, number) {
  await p.page.getByLabel('Nummer wählen oder Kontakt suchen', { exact: true }).fill(number);
  await p.page.getByRole('button', { name: 'Eingabe wählen', exact: true }).click();
}

/** SIP messages on the page's registrar socket since `t` whose first line matches `re`. */
export function sipSince(p, dir, re, t = 0) {
  return p.page.evaluate(({ dir, re, t }) => window.__sipLog.filter((m) => m.t >= t && m.dir === dir && new RegExp(re).test(m.first)), { dir, re: re.source, t });
}

/**
 * Steps that hand their calls on to the next one. After a step failed,
 * `recover` runs before the next, so that it begins without calls.
 * `wrap` adds what the suite puts around every test (artifacts on failure);
 * a step takes the test's options (`todo`, `skip`) before its function.
 */
export function recoveringSteps({ test, afterEach }, recover, wrap = (fn) => fn) {
  let failed = false;
  afterEach(async () => {
    if (!failed) return;
    failed = false;
    await recover();
  });
  return (name, options, fn) => {
    if (typeof options === 'function') [options, fn] = [{}, options];
    return test(name, options, wrap(async (t) => {
      try {
        await fn(t);
      } catch (e) {
        failed = true;
        throw e;
      }
    }));
  };
}
