// What the updater's end-to-end tests need besides the shared harness: a
// stand-in service that serves the test page, the update feed and payloads
// (with Content-Length, as a download server does); minisign signatures made
// with a key of this test run (Node's Ed25519 and BLAKE2b-512, so no tool and
// no secret key on disk); an update tree holding a copy of the host; and a
// host launched from such a tree with extra environment.
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { listen, PAGES_DIR, sendFile } from './server.mjs';
import { livingPids } from './proc.mjs';
import { connectPage as connect } from './cdp.mjs';

/** A minisign key pair; `configured` is what the build setting would carry. */
export function makeSigner() {
  const { publicKey, privateKey } = crypto.generateKeyPairSync('ed25519');
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const keyId = crypto.randomBytes(8);
  const idText = Buffer.from(keyId).reverse().toString('hex').toUpperCase();
  const keyFile = `untrusted comment: minisign public key ${idText}\n`
    + `${Buffer.concat([Buffer.from('Ed'), keyId, raw]).toString('base64')}\n`;
  return {
    configured: Buffer.from(keyFile).toString('base64'),
    /** Base64 of the .minisig text for `data` (prehashed "ED" unless legacy). */
    sign(data, { legacy = false, comment = 'timestamp:1760000000\tfile:update' } = {}) {
      const message = legacy ? data : crypto.createHash('blake2b512').update(data).digest();
      const sig = crypto.sign(null, message, privateKey);
      const global = crypto.sign(null, Buffer.concat([sig, Buffer.from(comment)]), privateKey);
      const text = 'untrusted comment: signature from minisign secret key\n'
        + `${Buffer.concat([Buffer.from(legacy ? 'Ed' : 'ED'), keyId, sig]).toString('base64')}\n`
        + `trusted comment: ${comment}\n${global.toString('base64')}\n`;
      return Buffer.from(text).toString('base64');
    },
  };
}

/**
 * The stand-in service on 127.0.0.1: "/" is the harness's test page,
 * "/dl/latest.json" the feed as last set, "/files/<name>" the payloads.
 */
export async function startUpdateService() {
  let feed = { status: 404, body: '' };
  const files = new Map();
  const requests = [];
  const server = await listen((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    requests.push({ method: req.method, path: url.pathname });
    res.setHeader('Cache-Control', 'no-store');
    if (url.pathname === '/') {
      sendFile(res, PAGES_DIR, '/');
    } else if (url.pathname === '/dl/latest.json') {
      res.writeHead(feed.status, { 'Content-Type': 'application/json' }).end(feed.body);
    } else if (url.pathname.startsWith('/files/') && files.has(url.pathname.slice(7))) {
      const data = files.get(url.pathname.slice(7));
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': data.length });
      // In pieces, as from a real download server.
      (async () => {
        for (let off = 0; off < data.length; off += 64 * 1024) {
          if (!res.write(data.subarray(off, off + 64 * 1024))) await new Promise((r) => res.once('drain', r));
          await delay(2);
        }
        res.end();
      })();
    } else {
      res.writeHead(404).end('not found');
    }
  });
  const { origin } = server;
  return {
    origin,
    requests,
    setFeed(value, status = 200) {
      feed = { status, body: typeof value === 'string' ? value : JSON.stringify(value) };
    },
    setFile(name, data) {
      files.set(name, data);
      return `${origin}/files/${name}`;
    },
    stop: server.stop,
  };
}

/** <root>/versions/<version>/Orvo-Tavrin (a copy of `bin`) and <root>/current -> versions/<version>. */
export function makeUpdateTree(bin, version) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-tree-'));
  const tree = {
    root,
    programOf: (v) => path.join(root, 'versions', v, 'Orvo-Tavrin'),
    current: () => fs.readlinkSync(path.join(root, 'current')),
    addVersion(v) {
      fs.mkdirSync(path.join(root, 'versions', v), { recursive: true });
      fs.copyFileSync(bin, tree.programOf(v));
      fs.chmodSync(tree.programOf(v), 0o755);
    },
    /** Points `current` at `v` the way an install does: a new link renamed over the old. */
    switchTo(v) {
      const next = path.join(root, '.current.next');
      fs.symlinkSync(path.join('versions', v), next);
      fs.renameSync(next, path.join(root, 'current'));
    },
    /** Every file below the root with its size, to see that nothing changed. */
    listing() {
      const out = [];
      const walk = (dir) => {
        for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
          const p = path.join(dir, e.name);
          const rel = path.relative(root, p);
          if (e.isSymbolicLink()) out.push(`${rel} -> ${fs.readlinkSync(p)}`);
          else if (e.isDirectory()) walk(p);
          else if (e.name !== '.update.lock') out.push(`${rel} ${fs.statSync(p).size}`);
        }
      };
      walk(root);
      return out.sort();
    },
    remove: () => fs.rmSync(root, { recursive: true, force: true }),
  };
  tree.addVersion(version);
  fs.symlinkSync(path.join('versions', version), path.join(root, 'current'));
  return tree;
}

/**
 * A host of the session, but from `bin` (e.g. inside an update tree), with
 * `env` merged into its environment.
 */
export function launchHostFrom(session, { env = {}, ...o }) {
  return session.launchHost({ ...o, prepare: (profile) => Object.assign(profile.env, env) });
}

/** Living processes whose program file is `file`. */
export function pidsRunning(file) {
  return livingPids().filter(({ pid }) => {
    try { return fs.readlinkSync(`/proc/${pid}/exe`) === file; } catch { return false; }
  }).map((p) => p.pid);
}

/**
 * Connects to the service page of a host we did not start ourselves (one that
 * a restart started), through its DevTools port.
 */
export async function connectPage(devtoolsPort, serviceOrigin, { timeoutMs = 45000 } = {}) {
  const cdp = await connect(devtoolsPort, serviceOrigin, { timeoutMs });
  return {
    cdp,
    evaluate: (expression) => cdp.evaluate(expression),
    call: (cmd, args = {}) => cdp.evaluate(`window.__TAVRIN__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})`),
    close: () => cdp.close(),
  };
}
