// One table runner for the request tests of every API slice: each slice
// lists its operations with the method, address, body and headers they must
// send, and this checks them against the fake service behind fetch.
import { expect, it } from 'vitest';
import { installFakeFetch } from '../../testing/fake-fetch';

export type RequestCase = [name: string, call: () => Promise<unknown>, method: string, url: string, body?: unknown, headers?: Record<string, string>];

export function requestTable(cases: RequestCase[]): void {
  it.each(cases)('%s', async (_name, call, method, url, body, headers) => {
    const f = installFakeFetch({}, { body: {} });
    await call();
    const req = f.seen[0]!;
    expect([req.method, req.url, req.body, req.credentials]).toEqual([method, url, body, 'include']);
    if (headers) expect(req.headers).toMatchObject(headers);
    // Multipart bodies need the browser's boundary: no content type of ours.
    expect(req.headers['content-type']).toBe(req.body !== undefined && !req.form ? 'application/json' : undefined);
  });
}

/** Addresses the page puts into media elements rather than requesting itself. */
export function addressTable(cases: [name: string, url: string, want: string][]): void {
  it.each(cases)('%s', (_name, url, want) => {
    expect(url).toBe(want);
  });
}

export const testBlob = () => new Blob(['x'], { type: 'audio/wav' });
