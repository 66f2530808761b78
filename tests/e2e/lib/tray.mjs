// The host's notification-area icon as a user meets it: a tray host (trayer)
// on the test display, the icon's X window, what it shows on screen (xwd) and
// what the host says it holds (the TAVRIN_TEST_TRAY_DUMP file). Also a host
// launch that can prepare the profile first and add to its environment.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { xGeometry } from './host.mjs';
import { run, spawnGroup, stopGroup, waitFor } from './proc.mjs';

export const GREY = [90, 95, 102];
export const RED = [210, 87, 75];

/**
 * Session.launchHost with the tray dump switched on: it goes to
 * <profile tmp>/tray.json (host.trayDump). `env` is added to the host's
 * environment and `prepare(profile)` runs on the fresh profile first.
 */
export async function launchHost(session, { env = {}, prepare, ...o } = {}) {
  const host = await session.launchHost({
    ...o,
    prepare: async (profile) => {
      Object.assign(profile.env, { TAVRIN_TEST_TRAY_DUMP: path.join(profile.dirs.tmp, 'tray.json') }, env);
      if (prepare) await prepare(profile);
    },
  });
  host.trayDump = host.env.TAVRIN_TEST_TRAY_DUMP;
  return host;
}

/** A profile in which the user chose another program for "tel" links before (a `prepare` for launchHost). */
export function otherPhoneChosen({ dirs }) {
  fs.mkdirSync(path.join(dirs.data, 'applications'), { recursive: true });
  fs.writeFileSync(path.join(dirs.data, 'applications', 'other-phone.desktop'),
    '[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\nMimeType=x-scheme-handler/tel;\n');
  fs.writeFileSync(path.join(dirs.config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/tel=other-phone.desktop\n');
}

/** The environment of tools that talk to the session's display. */
export function displayEnv(session) {
  return { ...process.env, DISPLAY: session.display.display };
}

/** Starts trayer as the notification area; resolves once it owns the tray selection. */
export async function startTrayHost(session) {
  const env = displayEnv(session);
  const child = spawnGroup('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '32',
    '--SetDockType', 'true', '--transparent', 'false', '--tint', '0xffffff'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  await waitFor(async () => {
    if (child.exitCode !== null) throw new Error(`trayer exited: ${output}`);
    const r = await run('xdotool', ['search', '--class', 'trayer'], { env });
    return r.code === 0 && r.stdout.trim() !== '';
  }, { timeoutMs: 15000, what: () => `trayer to appear (output: ${output})` });
  return { stop: () => stopGroup(child) };
}

/** Viewable X windows of the host process with their geometry. */
export async function hostWindows(host) {
  return Promise.all((await host.visibleWindows()).map((id) => xGeometry(host.env, id)));
}

/** The docked icon: the host's small window inside the tray host. */
export function trayIcon(host) {
  return waitFor(async () => (await hostWindows(host)).find((w) => w.width <= 64 && w.height <= 64 && w.viewable),
    { timeoutMs: 15000, what: `${host.name}: its icon docked in the notification area` });
}

/** What the host says its tray icon holds, or null before the first write. */
export function readTrayDump(host) {
  try {
    const d = JSON.parse(fs.readFileSync(host.trayDump, 'utf8'));
    return { ...d, rgba: Buffer.from(d.rgba, 'base64') };
  } catch {
    return null;
  }
}

export function pixelAt(image, x, y) {
  const i = (y * image.width + x) * 4;
  return [...image.rgba.subarray(i, i + 4)];
}

/** Reads an XWD image (xwd's own format) into { width, height, rgba }. */
export function parseXwd(buf) {
  const h = (i) => buf.readUInt32BE(i * 4);
  const headerSize = h(0);
  const [format, width, height, byteOrder, bitsPerPixel, bytesPerLine] = [h(2), h(4), h(5), h(7), h(11), h(12)];
  const [redMask, greenMask, blueMask] = [h(14), h(15), h(16)];
  const ncolors = h(19);
  if (format !== 2 || (bitsPerPixel !== 32 && bitsPerPixel !== 24)) {
    throw new Error(`unsupported XWD image: format ${format}, ${bitsPerPixel} bits per pixel`);
  }
  const shift = (mask) => (mask ? 31 - Math.clz32(mask & -mask) : 0);
  const data = headerSize + ncolors * 12;
  const rgba = Buffer.alloc(width * height * 4);
  const step = bitsPerPixel / 8;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = data + y * bytesPerLine + x * step;
      let pixel = 0;
      for (let b = 0; b < step; b++) {
        const byte = buf[at + b];
        pixel = byteOrder === 0 ? pixel + byte * 2 ** (8 * b) : pixel * 256 + byte;
      }
      const o = (y * width + x) * 4;
      rgba[o] = (pixel & redMask) >>> shift(redMask);
      rgba[o + 1] = (pixel & greenMask) >>> shift(greenMask);
      rgba[o + 2] = (pixel & blueMask) >>> shift(blueMask);
      rgba[o + 3] = 255;
    }
  }
  return { width, height, rgba };
}

/** What the screen shows of an X window (the root window's pixels over its area). */
export async function captureWindow(env, win) {
  const file = path.join(os.tmpdir(), `tavrin-xwd-${process.pid}-${Date.now()}.xwd`);
  try {
    const r = await run('xwd', ['-root', '-silent', '-out', file], { env });
    if (r.code !== 0) throw new Error(`xwd: ${r.stderr}`);
    const root = parseXwd(fs.readFileSync(file));
    const out = { width: win.width, height: win.height, rgba: Buffer.alloc(win.width * win.height * 4) };
    for (let y = 0; y < win.height; y++) {
      const from = ((win.y + y) * root.width + win.x) * 4;
      root.rgba.copy(out.rgba, y * win.width * 4, from, from + win.width * 4);
    }
    return out;
  } finally {
    fs.rmSync(file, { force: true });
  }
}

/** How many pixels of the image have exactly this colour. */
export function countColour(image, [r, g, b]) {
  let n = 0;
  for (let i = 0; i < image.rgba.length; i += 4) {
    if (image.rgba[i] === r && image.rgba[i + 1] === g && image.rgba[i + 2] === b) n++;
  }
  return n;
}
