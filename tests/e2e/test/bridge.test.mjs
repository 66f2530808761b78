// The page's road to the host: commands with their answers and refusals, and
// events through listen/unlisten.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { Session } from '../lib/session.mjs';

describe('bridge', () => {
  const s = Session.forSuite();
  let host;

  before(async () => {
    host = await s.launchHost({ name: 'bridge' });
  });

  describe('commands answer', () => {
    const answers = [
      ['take_pending_dial', undefined, null],
      ['autostart_get', undefined, { enabled: false, minimized: false }],
      ['set_presence', { state: '' }, null],
      ['plugin:app|version', undefined, '0.1.5'],
    ];
    for (const [cmd, args, expected] of answers) {
      test(`${cmd} ${JSON.stringify(args ?? {})} → ${JSON.stringify(expected)}`, s.guard(async () => {
        assert.deepEqual(await host.invoke(cmd, args), { ok: true, value: expected });
      }));
    }
  });

  describe('commands are refused with a text', () => {
    // [command, args, fragments the rejection text must name]
    const refusals = [
      ['set_presence', undefined, ['state', 'set_presence']],
      ['set_presence', {}, ['state', 'set_presence']],
      ['set_presence', { state: 5 }, ['state', 'set_presence']],
      ['set_presence', { state: null }, ['state', 'set_presence']],
      ['set_presence', { state: ['busy'] }, ['state', 'set_presence']],
      ['stop_camera_stream', { stream_id: 'cam-1' }, ['streamId', 'stop_camera_stream']],
      ['no_such_command', {}, []],
      ['plugin:window|hide', {}, []],
      ['plugin:autostart|enable', {}, []],
    ];
    for (const [cmd, args, fragments] of refusals) {
      test(`${cmd} ${args === undefined ? '(no args)' : JSON.stringify(args)}`, s.guard(async () => {
        const r = await host.invoke(cmd, args);
        assert.equal(r.ok, false, `expected a rejection, got ${JSON.stringify(r)}`);
        assert.equal(r.errorType, 'string', `rejection should be a string, got ${JSON.stringify(r)}`);
        assert.ok(r.error.length > 0, 'rejection text is empty');
        for (const f of fragments) assert.ok(r.error.includes(f), `rejection ${JSON.stringify(r.error)} should name ${f}`);
      }));
    }

    test('refused commands change nothing', s.guard(async () => {
      assert.equal((await host.invoke('plugin:window|hide', {})).ok, false);
      assert.equal((await host.invoke('plugin:autostart|enable', {})).ok, false);
      assert.equal(await host.call('plugin:window|is_visible'), true, 'a refused hide hid the window');
      assert.deepEqual(await host.call('autostart_get'), { enabled: false, minimized: false });
      const autostartDir = path.join(host.env.XDG_CONFIG_HOME, 'autostart');
      const entries = fs.existsSync(autostartDir) ? fs.readdirSync(autostartDir) : [];
      assert.deepEqual(entries, [], 'a refused autostart enable wrote an autostart entry');
    }));
  });

  test('an emitted event reaches every listener of its name, and none that unlistened', s.guard(async () => {
    const got = await host.evaluate(`(async () => {
      const got = { a: [], b: [], other: [] };
      const until = (pred, what) => new Promise((resolve, reject) => {
        const t0 = Date.now();
        (function poll() {
          if (pred()) resolve();
          else if (Date.now() - t0 > 5000) reject(new Error('timed out waiting for ' + what + ': ' + JSON.stringify(got)));
          else setTimeout(poll, 5);
        })();
      });
      const offA = await __TAVRIN__.listen('e2e-ping', (e) => got.a.push(e));
      const offB = await __TAVRIN__.listen('e2e-ping', (e) => got.b.push(e));
      const offOther = await __TAVRIN__.listen('e2e-other', (e) => got.other.push(e));
      await __TAVRIN__.invoke('plugin:event|emit', { event: 'e2e-ping', payload: { n: 1, text: 'grüße "quoted" </script>' } });
      await until(() => got.a.length >= 1 && got.b.length >= 1, 'the first event at both listeners');
      await offA();
      await __TAVRIN__.invoke('plugin:event|emit', { event: 'e2e-ping', payload: { n: 2 } });
      // B hearing the second event is the barrier: had A still been listening,
      // it would have heard it by then too.
      await until(() => got.b.length >= 2, 'the second event at the remaining listener');
      await offB();
      await offOther();
      return got;
    })()`);
    const first = { event: 'e2e-ping', payload: { n: 1, text: 'grüße "quoted" </script>' } };
    assert.deepEqual(got.a, [first], 'listener A after unlisten');
    assert.deepEqual(got.b, [first, { event: 'e2e-ping', payload: { n: 2 } }]);
    assert.deepEqual(got.other, [], 'a listener of another event name');
  }));

});
