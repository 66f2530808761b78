// Camera relays and snapshots in the real host: pictures from a loopback
// camera reach the page as data: URLs, in order and complete, stop releases
// the camera, and the page's refusals and snapshot answers are what it sees.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Session } from '../lib/session.mjs';
import { waitFor } from '../lib/proc.mjs';
import { startCameraServer, picture, PAGE_PICTURE_NUMBER } from '../lib-camera/camera-server.mjs';

const expectedUrl = (n, size) => `data:image/jpeg;base64,${picture(n, size).toString('base64')}`;

describe('camera', () => {
  const s = new Session();
  let host;
  let camera;

  before(async () => {
    await s.start({ wm: false });
    camera = await startCameraServer();
    host = await s.launchHost({ name: 'camera' });
    // The page keeps what the host sends, per stream id.
    await host.evaluate(`(async () => {
      window.__cam = { frames: {}, stages: {} };
      await window.__TAVRIN__.listen('camera-frame', (e) => {
        (window.__cam.frames[e.payload.stream_id] ||= []).push(e.payload.data_url);
      });
      await window.__TAVRIN__.listen('camera-debug', (e) => {
        (window.__cam.stages[e.payload.stream_id] ||= []).push(e.payload.stage);
      });
    })()`);
  });
  after(async () => {
    await s.stop();
    await camera?.stop();
  });

  const frames = (id) => host.evaluate(`window.__cam.frames[${JSON.stringify(id)}] || []`);
  const stages = (id) => host.evaluate(`window.__cam.stages[${JSON.stringify(id)}] || []`);
  const untilStage = (id, stage) => waitFor(async () => (await stages(id)).includes(stage), { what: `${id}: ${stage}` });

  test('every picture reaches the page in order, and every hundredth is logged', s.guard(async () => {
    const id = await host.call('start_camera_stream', { url: camera.mjpegUrl({ frames: 120, size: 3000 }) });
    assert.match(id, /^s[1-9]\d*$/);
    await untilStage(id, 'stream_end_ok');
    assert.deepEqual(await stages(id),
      ['connect_start', 'connect_ok', 'boundary', 'first_line', 'first_frame', 'stream_end_ok']);
    const got = await frames(id);
    assert.equal(got.length, 120);
    got.forEach((url, i) => assert.equal(url, expectedUrl(i + 1, 3000), `picture ${i + 1}`));
    await waitFor(() => host.logText()?.includes(`[INFO][app_lib] [camera-stream ${id}] 100 frames`), {
      what: 'the 100-frames log line',
    });
  }));

  test('stop ends the relay, lets go of the camera, and no picture follows the end', s.guard(async () => {
    const url = camera.mjpegUrl({ fps: 50, size: 2000, key: 'endless' });
    const id = await host.call('start_camera_stream', { url });
    await waitFor(async () => (await frames(id)).length >= 5, { what: 'five pictures' });
    assert.equal(await host.call('stop_camera_stream', { streamId: id }), null);
    await untilStage(id, 'stream_end_ok');
    const atEnd = (await frames(id)).length;
    await waitFor(() => camera.streams.find((c) => c.key === 'endless')?.closed, { what: 'the camera connection to close' });
    // Nothing to wait for when nothing should happen: a picture that wrongly
    // followed the end would have reached the page within this time.
    await new Promise((r) => setTimeout(r, 300));
    assert.equal((await frames(id)).length, atEnd);
    // Stopping again, or an id that never existed, does nothing.
    assert.equal(await host.call('stop_camera_stream', { streamId: id }), null);
    assert.equal(await host.call('stop_camera_stream', { streamId: 's1' }), null);
  }));

  test('a page slower than the camera still gets every picture, in order', s.guard(async () => {
    // 20 ms of work per picture while the camera sends as fast as it can.
    await host.evaluate(`(async () => {
      const number = ${PAGE_PICTURE_NUMBER};
      window.__slow = [];
      window.__slowOff = await window.__TAVRIN__.listen('camera-frame', (e) => {
        const until = performance.now() + 20;
        while (performance.now() < until) {}
        window.__slow.push(number(e.payload.data_url));
      });
    })()`);
    try {
      const id = await host.call('start_camera_stream', { url: camera.mjpegUrl({ frames: 60, size: 50000 }) });
      await untilStage(id, 'stream_end_ok');
      await waitFor(async () => (await frames(id)).length === 60, { what: 'sixty pictures' });
      assert.deepEqual(await host.evaluate('window.__slow'), Array.from({ length: 60 }, (_, i) => i + 1));
    } finally {
      await host.evaluate('window.__slowOff()');
    }
  }));

  test('a page that has stopped taking pictures holds the camera back instead of piling them up', s.guard(async (t) => {
    // The page's first handler call blocks it for 3 s; the camera sends 1 MB pictures as fast as it can.
    await host.evaluate(`(async () => {
      let blocked = false;
      window.__blockOff = await window.__TAVRIN__.listen('camera-frame', () => {
        if (blocked) return;
        blocked = true;
        const until = performance.now() + 3000;
        while (performance.now() < until) {}
      });
    })()`);
    const id = await host.call('start_camera_stream', { url: camera.mjpegUrl({ size: 1000000, key: 'flood' }) });
    // A window inside the page's 3 s block: what the camera gets out in it is the measure.
    await new Promise((r) => setTimeout(r, 2500));
    const sent = camera.streams.find((c) => c.key === 'flood').sent;
    t.diagnostic(`the camera got ${sent} pictures out while the page was blocked`);
    await host.call('stop_camera_stream', { streamId: id });
    await host.evaluate('window.__blockOff()');
    // A few pictures in flight plus what the loopback socket buffers can take
    // (at most 32 MB received, 4 MB sent here); a relay that read on regardless
    // would have drained hundreds.
    assert.ok(sent < 60, `${sent} pictures left the camera while the page took none`);
  }));

  test('refusals and snapshots as the page sees them', s.guard(async () => {
    for (const cmd of ['start_camera_stream', 'fetch_snapshot']) {
      assert.deepEqual(await host.invoke(cmd, { url: camera.stillUrl().replace('http:', 'HTTP:') }),
        { ok: false, errorType: 'string', error: 'nur http(s)-URLs erlaubt' });
    }
    assert.equal(await host.call('fetch_snapshot', { url: camera.stillUrl(5000) }), expectedUrl(1, 5000));
    const missing = await host.invoke('fetch_snapshot', { url: `${camera.origin}/nothing-here` });
    assert.equal(missing.ok, false);
    assert.match(missing.error, /404/);
  }));
});
