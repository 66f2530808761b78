// Where a notice points: its address, reduced to a path on this page, then
// matched against the views' path prefixes.

/** Path prefix → navigation entry id, in the order they are tried. */
export const TARGETS: readonly (readonly [string, string])[] = [
  ['/alerts', 'meld'],
  ['/meldungen', 'meld'],
  ['/kameras', 'cams'],
  ['/cameras', 'cams'],
  ['/smarthome', 'sh'],
  ['/smartdevices', 'sh'],
  ['/geraete', 'sh'],
  ['/aufgaben', 'task'],
  ['/tasks', 'task'],
  ['/kalender', 'cal'],
  ['/calendar', 'cal'],
  ['/chat', 'chat'],
  ['/anrufe', 'hist'],
  ['/calls', 'hist'],
  ['/phone', 'hist'],
  ['/mailbox', 'mail'],
  ['/voicemail', 'mail'],
];

/** The path an address stands for on this page; null for another site's address or none at all. */
function localPath(url: string, ownOrigin: string): string | null {
  if (url.startsWith('/') || url.startsWith('#')) return url;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  // "null" is the origin of addresses no page can be on (data:, blob: without one).
  if (parsed.origin === 'null' || parsed.origin !== ownOrigin) return null;
  return parsed.pathname + parsed.hash;
}

/** The navigation entry a notice's address opens, or null. */
export function noticeTarget(url: string | null | undefined, ownOrigin: string): string | null {
  if (!url) return null;
  let path = localPath(url.trim(), ownOrigin);
  if (path === null) return null;
  path = path.replace(/^\/?#/, '');
  if (!path.startsWith('/')) path = `/${path}`;
  path = path.toLowerCase();
  for (const [prefix, id] of TARGETS) if (path === prefix || path.startsWith(`${prefix}/`)) return id;
  return null;
}
