// A stand-in for the service behind `fetch`: a route table answers, every
// request is recorded with its parsed body.
import { vi } from 'vitest';

export interface SeenRequest {
  method: string;
  /** Path and query as requested. */
  url: string;
  headers: Record<string, string>;
  credentials: RequestCredentials | undefined;
  /** Parsed JSON, the FormData's entries, or undefined. */
  body: unknown;
  /** The body was multipart form data. */
  form: boolean;
}

export interface FakeAnswer {
  status?: number;
  /** An object is sent as JSON, a string as it stands. */
  body?: unknown;
}

export type FakeRoute = FakeAnswer | ((req: SeenRequest) => FakeAnswer | Promise<FakeAnswer>) | Error;

function entries(form: FormData): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  form.forEach((value, key) => {
    out[key] = typeof value === 'string' ? value : { file: (value as File).name, size: value.size };
  });
  return out;
}

/** Routes are keyed "METHOD /path" (path without query); unknown routes get `fallback`, else 404. */
export function installFakeFetch(routes: Record<string, FakeRoute> = {}, fallback: FakeRoute = { status: 404, body: { error: 'not found' } }) {
  const seen: SeenRequest[] = [];
  const fetch = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = String(input);
    const method = (init.method ?? 'GET').toUpperCase();
    const headers = Object.fromEntries(new Headers(init.headers).entries());
    let body: unknown;
    if (init.body instanceof FormData) body = entries(init.body);
    else if (typeof init.body === 'string') body = JSON.parse(init.body) as unknown;
    const req: SeenRequest = { method, url, headers, credentials: init.credentials, body, form: init.body instanceof FormData };
    seen.push(req);
    const route = routes[`${method} ${url.split('?')[0]}`] ?? fallback;
    if (route instanceof Error) throw route;
    const answer = typeof route === 'function' ? await route(req) : route;
    const text = answer.body === undefined ? '' : typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body);
    return new Response(text, { status: answer.status ?? 200 });
  });
  vi.stubGlobal('fetch', fetch);
  return { fetch, seen, routes };
}
