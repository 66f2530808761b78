// Draws the app icons (192, 512 and a maskable 512) as PNG files into
// static/icons/. No image tools needed: shapes are rasterised here with 4×4
// supersampling and written by tools/png.mjs. Run: npm run icons
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { encodePng } from '../../tools/png.mjs';

const OUT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../static/icons');

const BG = [0x1d, 0x23, 0x30];
const ACCENT = [0x4f, 0x8c, 0xff];
const MARK = [0xff, 0xff, 0xff];

function inRoundedRect(x, y, x0, y0, x1, y1, r) {
  if (x < x0 || x > x1 || y < y0 || y > y1) return false;
  const cx = Math.min(Math.max(x, x0 + r), x1 - r);
  const cy = Math.min(Math.max(y, y0 + r), y1 - r);
  return (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
}

/** Colour at unit coordinates, or null for transparent. `k` shrinks the mark into the safe zone. */
function sample(x, y, maskable) {
  const inBg = maskable ? true : inRoundedRect(x, y, 0, 0, 1, 1, 0.22);
  if (!inBg) return null;
  const k = maskable ? 0.78 : 1;
  const u = 0.5 + (x - 0.5) / k;
  const v = 0.5 + (y - 0.5) / k;
  const d = Math.hypot(u - 0.5, v - 0.5);
  if (d >= 0.27 && d <= 0.34) return ACCENT;
  const bar = u >= 0.35 && u <= 0.65 && v >= 0.35 && v <= 0.43;
  const stem = u >= 0.46 && u <= 0.54 && v >= 0.35 && v <= 0.66;
  if (bar || stem) return MARK;
  return BG;
}

function draw(size, maskable) {
  const s = 4;
  const rgba = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < s; sy++) {
        for (let sx = 0; sx < s; sx++) {
          const c = sample((px + (sx + 0.5) / s) / size, (py + (sy + 0.5) / s) / size, maskable);
          if (!c) continue;
          r += c[0]; g += c[1]; b += c[2]; a += 1;
        }
      }
      const i = (py * size + px) * 4;
      if (a > 0) {
        rgba[i] = Math.round(r / a);
        rgba[i + 1] = Math.round(g / a);
        rgba[i + 2] = Math.round(b / a);
      }
      rgba[i + 3] = Math.round((a / (s * s)) * 255);
    }
  }
  return encodePng(size, size, rgba);
}

fs.mkdirSync(OUT, { recursive: true });
for (const [name, size, maskable] of [['icon-192.png', 192, false], ['icon-512.png', 512, false], ['icon-maskable-512.png', 512, true]]) {
  fs.writeFileSync(path.join(OUT, name), draw(size, maskable));
  console.log(`icons: ${name}`);
}
