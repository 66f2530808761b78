// Progress of a REFER as the far end reports it in NOTIFY bodies (message/sipfrag).

/** The status code of the first "SIP/2.0 <code>" in a sipfrag body, or null. */
export function sipfragStatus(body: string | null | undefined): number | null {
  const m = /SIP\/2\.0\s+(\d{3})/.exec(body ?? '');
  return m ? Number(m[1]) : null;
}

/**
 * Feeds NOTIFY bodies; calls `onSuccess` once, at the first 2xx. Later
 * NOTIFYs (a repeated 200, a late final report) must not end the call twice.
 */
export function referProgress(onSuccess: () => void): (body: string | null | undefined) => void {
  let done = false;
  return (body) => {
    const code = sipfragStatus(body);
    if (done || code === null || code < 200 || code > 299) return;
    done = true;
    onSuccess();
  };
}
