// Addresses of a door station's camera picture. A camera that streams usually
// offers its single picture beside the stream ("/stream" → "/snapshot"); a
// frame-rate parameter means nothing to a single picture, so it goes.
export interface DeriveOptions {
  /** Turn a stream address into the camera's single-picture address. */
  replaceStream: boolean;
}

const STREAM_PATH = /\/stream(?=\?|$)/;
// The parameter named exactly "fps", with its value and the "&" after it; the "?" or "&" before it stays.
const FPS_PARAM = /([?&])fps(?:=[^&]*)?(?:&|$)/;

export function deriveSnapshotUrl(url: string, { replaceStream }: DeriveOptions): string {
  let out = replaceStream ? url.replace(STREAM_PATH, '/snapshot') : url;
  out = out.replace(FPS_PARAM, '$1');
  return /[?&]$/.test(out) ? out.slice(0, -1) : out;
}

/** The address with a counter that makes every value a new request. */
export function withCounter(url: string, t: number): string {
  return `${url}${url.includes('?') ? '&' : '?'}_t=${t}`;
}

/** The single picture of a stream, for a web view that cannot show the stream itself. */
export function streamSnapshotUrl(url: string, t: number): string {
  return withCounter(url.replace(STREAM_PATH, '/snapshot'), t);
}
