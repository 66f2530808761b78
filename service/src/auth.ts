import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import { HttpError, type Context } from './context.ts';
import { randomToken, sameHash, sha256, sixDigitCode, verifyPassword } from './secrets.ts';
import { clearSessionCookie, setSessionCookie } from './sessions.ts';

export const CODE_VALID_MINUTES = 15;
/** Wrong codes allowed for one code; the last of them already answers 429. */
export const MAX_CODE_ATTEMPTS = 5;
/** Codes one user may request within the code lifetime. */
export const MAX_CODE_REQUESTS = 5;
export const QR_VALID_SECONDS = 120;

/** Sign-in routes that answer without a session. */
export const PUBLIC_PATHS = new Set(['/api/auth/login', '/api/auth/request', '/api/auth/verify-code', '/api/auth/verify']);

const email = { type: 'string', minLength: 1, maxLength: 254 } as const;

function normaliseEmail(text: string): string {
  return text.trim().toLowerCase();
}

interface UserRow {
  id: number;
  tenant_id: number;
  password_hash: string | null;
}

interface QrImage {
  png: Buffer;
  userId: number;
  expiresAt: number;
}

export function authRoutes(app: FastifyInstance, ctx: Context): void {
  const { db, now, sessions } = ctx;
  const codeMs = CODE_VALID_MINUTES * 60_000;
  // Pairing pictures are kept only in memory and only until they expire.
  const qrImages = new Map<string, QrImage>();

  const userByEmail = (address: string) =>
    db.prepare('SELECT id, tenant_id, password_hash FROM users WHERE email = ?').get(normaliseEmail(address)) as
      | UserRow
      | undefined;

  function signIn(request: FastifyRequest, reply: FastifyReply, userId: number) {
    setSessionCookie(request, reply, sessions.create(userId));
    request.log.info({ user: userId }, 'angemeldet');
    return { ok: true };
  }

  app.post<{ Body: { email: string; password: string } }>(
    '/api/auth/login',
    {
      schema: {
        body: {
          type: 'object',
          required: ['email', 'password'],
          properties: { email, password: { type: 'string', maxLength: 1024 } },
        },
      },
    },
    async (request, reply) => {
      const user = userByEmail(request.body.email);
      const ok = await verifyPassword(request.body.password, user?.password_hash);
      if (!user || !ok) throw new HttpError(401, 'falsche Anmeldedaten');
      return signIn(request, reply, user.id);
    },
  );

  app.post<{ Body: { email: string } }>(
    '/api/auth/request',
    { schema: { body: { type: 'object', required: ['email'], properties: { email } } } },
    async (request) => {
      const address = normaliseEmail(request.body.email);
      const user = userByEmail(address);
      // The answer does not tell whether the address belongs to a user.
      if (!user) return { ok: true, delivered: false };

      const t = now();
      db.prepare('DELETE FROM login_requests WHERE at <= ?').run(t - codeMs);
      const recent = (db.prepare('SELECT COUNT(*) AS n FROM login_requests WHERE user_id = ?').get(user.id) as { n: number }).n;
      // Without this, asking for a new code would reset the attempt limit forever.
      if (recent >= MAX_CODE_REQUESTS) throw new HttpError(429, 'Zu viele Code-Anfragen, bitte später erneut versuchen.', 'too_many_requests');

      const code = sixDigitCode();
      const link = randomToken();
      db.transaction(() => {
        db.prepare('INSERT INTO login_requests (user_id, at) VALUES (?, ?)').run(user.id, t);
        db.prepare(
          `INSERT INTO login_codes (user_id, code_hash, expires_at, attempts) VALUES (?, ?, ?, 0)
           ON CONFLICT (user_id) DO UPDATE SET code_hash = excluded.code_hash, expires_at = excluded.expires_at, attempts = 0`,
        ).run(user.id, sha256(code), t + codeMs);
        db.prepare("DELETE FROM login_tokens WHERE user_id = ? AND kind = 'link'").run(user.id);
        db.prepare("INSERT INTO login_tokens (token_hash, user_id, kind, expires_at) VALUES (?, ?, 'link', ?)").run(
          sha256(link),
          user.id,
          t + codeMs,
        );
      })();
      const delivered = await ctx.mailer.deliver({
        to: address,
        code,
        link: `${ctx.publicUrl}/auth?token=${link}`,
        validMinutes: CODE_VALID_MINUTES,
      });
      return { ok: true, delivered };
    },
  );

  app.post<{ Body: { email: string; code: string } }>(
    '/api/auth/verify-code',
    {
      schema: {
        body: {
          type: 'object',
          required: ['email', 'code'],
          properties: { email, code: { type: 'string', maxLength: 32 } },
        },
      },
    },
    async (request, reply) => {
      const wrong = new HttpError(401, 'Code stimmt nicht oder ist abgelaufen.');
      const user = userByEmail(request.body.email);
      if (!user) throw wrong;
      const row = db.prepare('SELECT code_hash, expires_at, attempts FROM login_codes WHERE user_id = ?').get(user.id) as
        | { code_hash: string; expires_at: number; attempts: number }
        | undefined;
      if (!row) throw wrong;
      // The sign-in form recognises this answer by "too_many" in the message.
      const tooMany = new HttpError(429, 'too_many_attempts', 'too_many_attempts');
      if (row.attempts >= MAX_CODE_ATTEMPTS) throw tooMany;
      if (row.expires_at <= now()) {
        db.prepare('DELETE FROM login_codes WHERE user_id = ?').run(user.id);
        throw wrong;
      }
      if (!sameHash(sha256(request.body.code.trim()), row.code_hash)) {
        const attempts = row.attempts + 1;
        db.prepare('UPDATE login_codes SET attempts = ? WHERE user_id = ?').run(attempts, user.id);
        throw attempts >= MAX_CODE_ATTEMPTS ? tooMany : wrong;
      }
      db.prepare('DELETE FROM login_codes WHERE user_id = ?').run(user.id);
      return signIn(request, reply, user.id);
    },
  );

  app.post<{ Body: { token: string } }>(
    '/api/auth/verify',
    {
      schema: {
        body: { type: 'object', required: ['token'], properties: { token: { type: 'string', maxLength: 256 } } },
      },
    },
    async (request, reply) => {
      const hash = sha256(request.body.token);
      const row = db.prepare('SELECT user_id, expires_at FROM login_tokens WHERE token_hash = ?').get(hash) as
        | { user_id: number; expires_at: number }
        | undefined;
      // A token works once, whether it is still valid or not.
      if (row) db.prepare('DELETE FROM login_tokens WHERE token_hash = ?').run(hash);
      if (!row || row.expires_at <= now()) throw new HttpError(401, 'Link oder QR-Code ist abgelaufen oder schon benutzt.');
      return signIn(request, reply, row.user_id);
    },
  );

  app.post('/api/auth/qr', async (request) => {
    const auth = request.auth!;
    const t = now();
    for (const [id, image] of qrImages) if (image.expiresAt <= t) qrImages.delete(id);
    db.prepare('DELETE FROM login_tokens WHERE expires_at <= ?').run(t);

    const token = randomToken();
    const expiresAt = t + QR_VALID_SECONDS * 1000;
    db.prepare("INSERT INTO login_tokens (token_hash, user_id, kind, expires_at) VALUES (?, ?, 'qr', ?)").run(
      sha256(token),
      auth.userId,
      expiresAt,
    );
    // Loaded on first use: it is not needed to start, and start time counts.
    const { default: QRCode } = await import('qrcode');
    const png = await QRCode.toBuffer(`${ctx.publicUrl}/auth?token=${token}`, {
      type: 'png',
      errorCorrectionLevel: 'M',
      margin: 2,
      width: 400,
    });
    const id = randomToken(16);
    qrImages.set(id, { png, userId: auth.userId, expiresAt });
    return { qr: `/api/auth/qr/${id}.png`, expires_in: QR_VALID_SECONDS };
  });

  // The picture carries a sign-in token: only its owner's session gets it.
  app.get<{ Params: { file: string } }>('/api/auth/qr/:file', async (request, reply) => {
    const id = request.params.file.replace(/\.png$/, '');
    const image = qrImages.get(id);
    if (!image || image.userId !== request.auth!.userId || image.expiresAt <= now()) {
      throw new HttpError(404, 'QR-Code nicht gefunden oder abgelaufen.');
    }
    return reply.header('Cache-Control', 'no-store').type('image/png').send(image.png);
  });

  app.post('/api/auth/logout', async (request, reply) => {
    const auth = request.auth!;
    sessions.delete(auth.sessionHash);
    ctx.live.closeSession(auth.sessionHash);
    clearSessionCookie(request, reply);
    return { ok: true };
  });
}
