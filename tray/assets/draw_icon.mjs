// Draws the application icon (32 × 32 RGBA) that the notification-area icon
// paints the presence dot into: a rounded square in the brand blue with a
// white ring. Run with node to rewrite app_icon.png beside this script; the
// build embeds the PNG as it is committed.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { encodePng } from '../../tools/png.mjs';

const SIZE = 32;
const SAMPLES = 4; // per axis, for smooth edges

function insideRoundedSquare(x, y) {
  const r = 7;
  const lo = 1 + r;
  const hi = SIZE - 1 - r;
  const cx = Math.min(Math.max(x, lo), hi);
  const cy = Math.min(Math.max(y, lo), hi);
  return (x - cx) ** 2 + (y - cy) ** 2 <= r * r && x >= 1 && x <= SIZE - 1 && y >= 1 && y <= SIZE - 1;
}

function insideRing(x, y) {
  const d = Math.hypot(x - 14.5, y - 14.5);
  return d <= 9 && d >= 5.25;
}

const rgba = Buffer.alloc(SIZE * SIZE * 4);
for (let py = 0; py < SIZE; py++) {
  for (let px = 0; px < SIZE; px++) {
    let square = 0;
    let ring = 0;
    for (let sy = 0; sy < SAMPLES; sy++) {
      for (let sx = 0; sx < SAMPLES; sx++) {
        const x = px + (sx + 0.5) / SAMPLES;
        const y = py + (sy + 0.5) / SAMPLES;
        if (insideRoundedSquare(x, y)) {
          square++;
          if (insideRing(x, y)) ring++;
        }
      }
    }
    const n = SAMPLES * SAMPLES;
    const t = py / (SIZE - 1);
    // Vertical gradient, lighter at the top.
    const bg = [Math.round(42 - 20 * t), Math.round(92 - 40 * t), Math.round(150 - 56 * t)];
    const w = square ? ring / square : 0;
    const i = (py * SIZE + px) * 4;
    rgba[i] = Math.round(bg[0] * (1 - w) + 250 * w);
    rgba[i + 1] = Math.round(bg[1] * (1 - w) + 250 * w);
    rgba[i + 2] = Math.round(bg[2] * (1 - w) + 252 * w);
    rgba[i + 3] = Math.round((255 * square) / n);
  }
}

const png = encodePng(SIZE, SIZE, rgba);
const out = path.join(path.dirname(fileURLToPath(import.meta.url)), 'app_icon.png');
fs.writeFileSync(out, png);
console.log(`${out}: ${png.length} bytes`);
