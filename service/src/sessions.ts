import type { FastifyReply, FastifyRequest } from 'fastify';
import type { Db } from './db.ts';
import { randomToken, sha256 } from './secrets.ts';

export const SESSION_COOKIE = 'tavrin_session';
const SESSION_DAYS = 30;
const SESSION_MS = SESSION_DAYS * 24 * 3600 * 1000;

export interface Auth {
  sessionHash: string;
  userId: number;
  tenantId: number;
  role: string;
}

declare module 'fastify' {
  interface FastifyRequest {
    auth: Auth | null;
  }
}

/** Sessions are stored by the hash of their cookie value only. */
export class Sessions {
  constructor(
    private readonly db: Db,
    private readonly now: () => number,
  ) {}

  create(userId: number): string {
    const token = randomToken();
    const user = this.db.prepare('SELECT tenant_id FROM users WHERE id = ?').get(userId) as { tenant_id: number };
    const t = this.now();
    this.db
      .prepare('INSERT INTO sessions (id_hash, user_id, tenant_id, created_at, expires_at) VALUES (?, ?, ?, ?, ?)')
      .run(sha256(token), userId, user.tenant_id, t, t + SESSION_MS);
    return token;
  }

  lookup(token: string | undefined): Auth | null {
    if (!token || token.length > 200) return null;
    const row = this.db
      .prepare(
        `SELECT s.id_hash, s.user_id, s.tenant_id, u.role FROM sessions s
         JOIN users u ON u.id = s.user_id AND u.tenant_id = s.tenant_id
         WHERE s.id_hash = ? AND s.expires_at > ?`,
      )
      .get(sha256(token), this.now()) as { id_hash: string; user_id: number; tenant_id: number; role: string } | undefined;
    return row ? { sessionHash: row.id_hash, userId: row.user_id, tenantId: row.tenant_id, role: row.role } : null;
  }

  delete(sessionHash: string): void {
    this.db.prepare('DELETE FROM sessions WHERE id_hash = ?').run(sessionHash);
  }
}

function cookieOptions(request: FastifyRequest) {
  return {
    path: '/',
    httpOnly: true,
    sameSite: 'lax' as const,
    secure: request.protocol === 'https',
  };
}

export function setSessionCookie(request: FastifyRequest, reply: FastifyReply, token: string): void {
  reply.setCookie(SESSION_COOKIE, token, { ...cookieOptions(request), maxAge: SESSION_DAYS * 24 * 3600 });
}

export function clearSessionCookie(request: FastifyRequest, reply: FastifyReply): void {
  reply.clearCookie(SESSION_COOKIE, cookieOptions(request));
}
