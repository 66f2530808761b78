// Every request to the service goes through here: same origin, the session
// cookie always sent, one error type carrying the status and the parsed body.

/** The service lives on the page's own origin. */
export const API_BASE = '';

export class ApiError extends Error {
  /** HTTP status of the answer. */
  readonly status: number;
  /** The parsed answer, when it was JSON. */
  readonly body: unknown;

  constructor(message: string, status: number, body?: unknown) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.body = body;
  }
}

/** What callers may pass; the credentials mode is not theirs to choose. */
export type ApiInit = Omit<RequestInit, 'credentials'>;

export type Json = Record<string, unknown>;

interface ReadAnswer {
  status: number;
  ok: boolean;
  /** Parsed body; undefined when the text was not JSON. */
  body: unknown;
  json: boolean;
}

async function send(path: string, init: ApiInit): Promise<ReadAnswer> {
  // Network failures are not translated: callers show the platform's message.
  const res = await fetch(API_BASE + path, { ...init, credentials: 'include' });
  const text = await res.text();
  if (text === '') return { status: res.status, ok: res.ok, body: {}, json: true };
  try {
    return { status: res.status, ok: res.ok, body: JSON.parse(text) as unknown, json: true };
  } catch {
    return { status: res.status, ok: res.ok, body: undefined, json: false };
  }
}

function bodyError(body: unknown): string | null {
  if (body === null || typeof body !== 'object') return null;
  const e = (body as { error?: unknown }).error;
  return typeof e === 'string' && e !== '' ? e : null;
}

/** A request whose answer must be JSON (an empty body counts as `{}`). */
export async function apiRequest<T = Json>(path: string, init: ApiInit = {}): Promise<T> {
  const a = await send(path, init);
  if (!a.ok) throw new ApiError(bodyError(a.body) ?? `${path} → ${a.status}`, a.status, a.body);
  if (!a.json) throw new ApiError(`${path}: unerwartete Antwort (kein JSON) — Backend nicht erreichbar?`, a.status);
  return a.body as T;
}

export interface AuthInit {
  method?: 'GET' | 'POST';
  /** POST only; an empty object when none. */
  body?: object;
}

/** The sign-in flavour: the same handling, the messages the sign-in form shows. */
export async function authRequest<T = Json>(path: string, { method = 'POST', body }: AuthInit = {}): Promise<T> {
  const a = await send(path, method === 'GET' ? { method } : jsonBody('POST', body ?? {}));
  if (!a.ok) {
    const fallback = a.status === 401 ? 'Nicht angemeldet oder Sitzung abgelaufen.' : `Server-Fehler (HTTP ${a.status}).`;
    throw new ApiError(bodyError(a.body) ?? fallback, a.status, a.body);
  }
  if (!a.json) throw new ApiError('Server nicht erreichbar oder unerwartete Antwort.', a.status);
  return a.body as T;
}

/** A request with a JSON body. */
export function jsonBody(method: string, body: unknown, headers: Record<string, string> = {}): ApiInit {
  return { method, headers: { ...headers, 'Content-Type': 'application/json' }, body: JSON.stringify(body) };
}

/** Multipart upload: the browser sets the content type with its boundary. */
export function formBody(method: string, fields: Record<string, string | { blob: Blob; name: string } | undefined>): ApiInit {
  const form = new FormData();
  for (const [key, value] of Object.entries(fields)) {
    if (value === undefined) continue;
    if (typeof value === 'string') form.append(key, value);
    else form.append(key, value.blob, value.name);
  }
  return { method, body: form };
}

/**
 * One path segment from data. Every segment is encoded: an id that carries a
 * "/" or ".." must not point the request at another resource.
 */
export function seg(value: string | number): string {
  return encodeURIComponent(String(value));
}

export type QueryValue = string | number | boolean | null | undefined;

/** "?a=1&b=x%20y", skipping absent and empty values; "" when nothing is left. */
export function query(params: Record<string, QueryValue>): string {
  const parts: string[] = [];
  for (const [key, value] of Object.entries(params)) {
    if (value === undefined || value === null || value === '') continue;
    parts.push(`${encodeURIComponent(key)}=${encodeURIComponent(String(value))}`);
  }
  return parts.length ? `?${parts.join('&')}` : '';
}
