// The session description modifier for putting a call on hold. Only the
// local offer of the hold re-INVITE is rewritten. The library keeps the
// modifier on the session, so answers to the far end's re-INVITEs pass through it
// too and must stay untouched.

export interface SessionDescription {
  type?: string;
  sdp?: string;
}

const DIRECTION = /^a=(sendrecv|sendonly|recvonly|inactive)\s*$/m;

export function holdSdp(sdp: string): string {
  const eol = sdp.includes('\r\n') ? '\r\n' : '\n';
  const lines = sdp.split(eol);
  if (DIRECTION.test(sdp)) {
    return lines
      .map((l) => (/^a=sendrecv\s*$/.test(l) ? 'a=sendonly' : /^a=recvonly\s*$/.test(l) ? 'a=inactive' : l))
      .join(eol);
  }
  const out: string[] = [];
  for (const l of lines) {
    out.push(l);
    if (l.startsWith('m=')) out.push('a=sendonly');
  }
  return out.join(eol);
}

export function holdOffer<T extends SessionDescription>(description: T): Promise<T> {
  if (!description.sdp || !description.type) return Promise.reject(new Error('Invalid SDP'));
  if (description.type !== 'offer') return Promise.resolve(description);
  return Promise.resolve({ ...description, sdp: holdSdp(description.sdp) });
}
