// A camera on 127.0.0.1 for the relay tests and the frame benchmark: MJPEG
// streams (multipart/x-mixed-replace) and stills. Every picture carries its
// number in its first bytes, so the page can tell which one it got, and the
// server notes when each part's last byte went out.
//
//   GET /mjpeg?frames=N&size=BYTES&fps=F   N pictures (0: until the client goes), then the closing delimiter
//   GET /still?size=BYTES                  one picture, Content-Type "image/jpeg; q=0.9"
import { performance } from 'node:perf_hooks';
import { listen } from '../lib/server.mjs';

export const BOUNDARY = 'tavrincam';

/** Wall-clock milliseconds with sub-millisecond resolution, comparable with the page's. */
export const nowMs = () => performance.timeOrigin + performance.now();

/**
 * Picture `n`: a JPEG start marker, a comment segment holding the number as 8
 * digits, then either filler up to `size` bytes or, with `jpeg`, the rest of a
 * real JPEG (so the page can also show it).
 */
export function picture(n, size, jpeg = null) {
  const head = Buffer.from([0xff, 0xd8, 0xff, 0xfe, 0x00, 0x0a]);
  const number = Buffer.from(String(n).padStart(8, '0'), 'latin1');
  if (jpeg) return Buffer.concat([head, number, jpeg.subarray(2)]);
  const filler = Buffer.alloc(Math.max(size - 16, 0), 0x20 + (n % 64));
  return Buffer.concat([head, number, filler, Buffer.from([0xff, 0xd9])]);
}

/** The page-side counterpart of picture(): the number inside a data: URL (source text for the page). */
export const PAGE_PICTURE_NUMBER = `(url) => {
  const comma = url.indexOf(',');
  return Number(atob(url.slice(comma + 1, comma + 21)).slice(6, 14));
}`;

export async function startCameraServer({ jpeg = null } = {}) {
  const sentAt = new Map(); // `${streamKey}:${n}` -> ms when the part's last byte was handed to the socket
  const streams = [];

  const server = await listen((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const size = Number(url.searchParams.get('size') ?? 1000);
    if (url.pathname === '/still') {
      res.writeHead(200, { 'Content-Type': 'image/jpeg; q=0.9', 'Cache-Control': 'no-store' });
      res.end(picture(1, size, jpeg));
      return;
    }
    if (url.pathname !== '/mjpeg') {
      res.writeHead(404).end();
      return;
    }
    const frames = Number(url.searchParams.get('frames') ?? 0);
    const fps = Number(url.searchParams.get('fps') ?? 0);
    const key = url.searchParams.get('key') ?? String(streams.length);
    const stream = { key, sent: 0, closed: false };
    streams.push(stream);
    res.writeHead(200, { 'Content-Type': `multipart/x-mixed-replace; boundary=${BOUNDARY}`, 'Cache-Control': 'no-store' });
    res.on('close', () => { stream.closed = true; });

    const start = performance.now();
    const sendNext = () => {
      if (stream.closed) return;
      if (frames > 0 && stream.sent >= frames) {
        res.end(`--${BOUNDARY}--\r\n`);
        return;
      }
      const n = stream.sent + 1;
      const body = picture(n, size, jpeg);
      const head = `--${BOUNDARY}\r\nContent-Type: image/jpeg\r\nContent-Length: ${body.length}\r\n\r\n`;
      res.write(head);
      // The callback runs when the part's last byte is in the socket: the start of the latency.
      const drained = res.write(Buffer.concat([body, Buffer.from('\r\n')]), () => sentAt.set(`${key}:${n}`, nowMs()));
      stream.sent = n;
      const schedule = () => {
        if (fps > 0) setTimeout(sendNext, Math.max(0, start + (n * 1000) / fps - performance.now()));
        else setImmediate(sendNext);
      };
      // A client that does not read holds the camera back (TCP flow control), as a real camera would be.
      if (drained) schedule();
      else res.once('drain', schedule);
    };
    sendNext();
  });
  const { port } = server;
  return {
    origin: server.origin,
    streams,
    sentAt,
    mjpegUrl: ({ frames = 0, size = 1000, fps = 0, key } = {}) =>
      `http://127.0.0.1:${port}/mjpeg?frames=${frames}&size=${size}&fps=${fps}${key ? `&key=${encodeURIComponent(key)}` : ''}`,
    stillUrl: (size = 1000) => `http://127.0.0.1:${port}/still?size=${size}`,
    stop: server.stop,
  };
}
