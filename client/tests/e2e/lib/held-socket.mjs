// A loopback TCP relay in front of the registrar's WebSocket port that can
// hold new connections back: while holding, a connection's first bytes (the
// WebSocket upgrade) reach the registrar only on release() or after `maxMs`,
// the way a slow network delays the handshake. Bytes pass unchanged, the
// Origin header included, which the registrar checks.
import net from 'node:net';

export async function heldRelay({ upstreamPort, host = '127.0.0.1' }) {
  const sockets = new Set();
  let waiting = [];
  let maxMs = 0;
  const server = net.createServer((client) => {
    client.pause();
    sockets.add(client);
    const conn = { arrived: Date.now(), passed: null };
    relay.connections.push(conn);
    let timer = null;
    const pass = () => {
      if (conn.passed !== null) return;
      clearTimeout(timer);
      conn.passed = Date.now();
      if (client.destroyed) return;
      const up = net.connect(upstreamPort, host);
      sockets.add(up);
      const end = () => {
        client.destroy();
        up.destroy();
        sockets.delete(client);
        sockets.delete(up);
      };
      for (const s of [client, up]) {
        s.on('error', end);
        s.on('close', end);
      }
      client.pipe(up);
      up.pipe(client);
      client.resume();
    };
    client.on('error', () => client.destroy());
    client.on('close', () => sockets.delete(client));
    if (maxMs > 0) {
      waiting.push(pass);
      timer = setTimeout(pass, maxMs);
    } else pass();
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, host, resolve);
  });
  const relay = {
    port: server.address().port,
    /** Every connection: when it arrived and when its bytes were let through (null while held). */
    connections: [],
    /** New connections wait until release(), at most `ms` each. */
    hold(ms) {
      maxMs = ms;
    },
    /** Lets the held connections through and stops holding new ones. */
    release() {
      maxMs = 0;
      const now = waiting;
      waiting = [];
      for (const pass of now) pass();
    },
    stop() {
      relay.release();
      for (const s of sockets) s.destroy();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
  return relay;
}
