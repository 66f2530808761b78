import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import { HttpError, type Context } from './context.ts';
import type { Db } from './db.ts';
import { randomToken, sameHash, sha256, sixDigitCode, verifyPassword } from './secrets.ts';
import { clearSessionCookie, setSessionCookie } from './sessions.ts';
import { Throttle } from './throttle.ts';

export const CODE_VALID_MINUTES = 15;
/** Wrong codes allowed for one account's live codes; the last of them already answers 429. */
export const MAX_CODE_ATTEMPTS = 5;
/** Codes (and links) one account gets within the code lifetime; further requests are answered alike but send nothing. */
export const MAX_CODE_REQUESTS = 5;
/** Code requests one client address may make within the code lifetime, whatever the addresses asked for. */
export const MAX_CODE_REQUESTS_PER_CLIENT = 10;
export const QR_VALID_SECONDS = 120;
/** Live pairing codes per session: the picture on screen is the newest; older ones stop working. */
export const MAX_LIVE_QR_PER_SESSION = 3;
/** Wrong passwords within PASSWORD_WINDOW_MS that lock an account (or a client address) for a while. */
export const MAX_PASSWORD_FAILURES = 10;
export const MAX_PASSWORD_FAILURES_PER_CLIENT = 30;
export const PASSWORD_WINDOW_MS = 60_000;
/** The longest a password lock lasts, however long the guessing goes on. */
export const MAX_PASSWORD_LOCK_MS = 15 * 60_000;

const email = { type: 'string', minLength: 1, maxLength: 254 } as const;
const signInRoute = { config: { public: true } } as const;

function normaliseEmail(text: string): string {
  return text.trim().toLowerCase();
}

interface UserRow {
  id: number;
  email: string;
  password_hash: string | null;
}

interface QrImage {
  png: Buffer;
  userId: number;
  sessionHash: string;
  tokenHash: string;
  expiresAt: number;
}

/** Removes expired sessions and sign-in secrets; run at start and from time to time. */
export function purgeExpired(db: Db, t: number): void {
  db.transaction(() => {
    db.prepare('DELETE FROM sessions WHERE expires_at <= ?').run(t);
    db.prepare('DELETE FROM login_tokens WHERE expires_at <= ?').run(t);
    db.prepare('DELETE FROM login_codes WHERE expires_at <= ?').run(t);
    db.prepare('DELETE FROM login_requests WHERE at <= ?').run(t - CODE_VALID_MINUTES * 60_000);
  })();
}

export interface SignIn {
  /** Drops expired sign-in state the routes keep in memory and in the database. */
  purge(): void;
}

export function authRoutes(app: FastifyInstance, ctx: Context): SignIn {
  const { db, now, sessions } = ctx;
  const codeMs = CODE_VALID_MINUTES * 60_000;
  // Pairing pictures are kept only in memory and only until they expire.
  const qrImages = new Map<string, QrImage>();
  // A lock answers like a wrong password. Per account it slows guessing at
  // one account from many addresses; per address, guessing at many accounts.
  const passwordByAccount = new Throttle(now, {
    limit: MAX_PASSWORD_FAILURES,
    windowMs: PASSWORD_WINDOW_MS,
    maxLockMs: MAX_PASSWORD_LOCK_MS,
  });
  const passwordByClient = new Throttle(now, {
    limit: MAX_PASSWORD_FAILURES_PER_CLIENT,
    windowMs: PASSWORD_WINDOW_MS,
    maxLockMs: MAX_PASSWORD_LOCK_MS,
  });
  const codeRequestsByClient = new Throttle(now, {
    limit: MAX_CODE_REQUESTS_PER_CLIENT,
    windowMs: codeMs,
    maxLockMs: codeMs,
  });

  const userByEmail = (address: string) =>
    db.prepare('SELECT id, email, password_hash FROM users WHERE email = ?').get(normaliseEmail(address)) as
      | UserRow
      | undefined;

  function signIn(request: FastifyRequest, reply: FastifyReply, userId: number) {
    setSessionCookie(request, reply, sessions.create(userId));
    request.log.info({ user: userId }, 'angemeldet');
    return { ok: true };
  }

  function dropQr(tokenHashes: string[]): void {
    const drop = db.prepare('DELETE FROM login_tokens WHERE token_hash = ?');
    for (const hash of tokenHashes) drop.run(hash);
    const gone = new Set(tokenHashes);
    for (const [id, image] of qrImages) if (gone.has(image.tokenHash)) qrImages.delete(id);
  }

  app.post<{ Body: { email: string; password: string } }>(
    '/api/auth/login',
    {
      ...signInRoute,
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
      const accountKey = user ? String(user.id) : null;
      const locked = (accountKey !== null && passwordByAccount.locked(accountKey)) || passwordByClient.locked(request.ip);
      const ok = !locked && (await verifyPassword(request.body.password, user?.password_hash));
      if (!user || !ok) {
        // Refused attempts do not count: a lock ends even while the guessing goes on.
        if (!locked) {
          if (accountKey !== null && passwordByAccount.hit(accountKey)) {
            request.log.warn(`Zu viele falsche Passwörter für ${user!.email}: Passwort-Anmeldung vorübergehend gesperrt`);
          }
          if (passwordByClient.hit(request.ip)) {
            request.log.warn(`Zu viele falsche Passwörter von ${request.ip}: Passwort-Anmeldung vorübergehend gesperrt`);
          }
        }
        throw new HttpError(401, 'falsche Anmeldedaten');
      }
      passwordByAccount.clear(accountKey!);
      return signIn(request, reply, user.id);
    },
  );

  app.post<{ Body: { email: string } }>(
    '/api/auth/request',
    { ...signInRoute, schema: { body: { type: 'object', required: ['email'], properties: { email } } } },
    async (request) => {
      // The same for every address asked for, existing or not.
      if (codeRequestsByClient.locked(request.ip)) {
        throw new HttpError(429, 'Zu viele Code-Anfragen, bitte später erneut versuchen.', 'too_many_requests');
      }
      codeRequestsByClient.hit(request.ip);
      // The answer does not tell whether the address belongs to a user.
      const answer = { ok: true, delivered: ctx.mailer.sendsMail };
      const user = userByEmail(request.body.email);
      if (!user) return answer;

      const t = now();
      db.prepare('DELETE FROM login_requests WHERE at <= ?').run(t - codeMs);
      const recent = (db.prepare('SELECT COUNT(*) AS n FROM login_requests WHERE user_id = ?').get(user.id) as { n: number }).n;
      // Without this, asking for new codes would give new guesses forever.
      // The codes already sent stay valid: the owner has them in the mailbox.
      if (recent >= MAX_CODE_REQUESTS) {
        request.log.info(`Kein weiterer Anmeldecode für ${user.email}: ${MAX_CODE_REQUESTS} in ${CODE_VALID_MINUTES} Minuten verschickt`);
        return answer;
      }

      const code = sixDigitCode();
      const link = randomToken();
      db.transaction(() => {
        db.prepare('INSERT INTO login_requests (user_id, at) VALUES (?, ?)').run(user.id, t);
        // Wrong codes count against all live codes together; only codes
        // burnt by too many of them are replaced.
        const { attempts } = db
          .prepare('SELECT COALESCE(MAX(attempts), 0) AS attempts FROM login_codes WHERE user_id = ? AND expires_at > ?')
          .get(user.id, t) as { attempts: number };
        let carried = attempts;
        if (attempts >= MAX_CODE_ATTEMPTS) {
          db.prepare('DELETE FROM login_codes WHERE user_id = ?').run(user.id);
          carried = 0;
        }
        db.prepare('INSERT INTO login_codes (user_id, code_hash, expires_at, attempts) VALUES (?, ?, ?, ?)').run(
          user.id,
          sha256(code),
          t + codeMs,
          carried,
        );
        db.prepare("INSERT INTO login_tokens (token_hash, user_id, kind, expires_at) VALUES (?, ?, 'link', ?)").run(
          sha256(link),
          user.id,
          t + codeMs,
        );
      })();
      // Not awaited: how long a mail takes must not tell either.
      ctx.mailer
        .deliver({ to: user.email, code, link: `${ctx.publicUrl}/auth?token=${link}`, validMinutes: CODE_VALID_MINUTES })
        .catch((err: unknown) => request.log.error({ err }, 'Anmeldemail nicht verschickt'));
      return answer;
    },
  );

  app.post<{ Body: { email: string; code: string } }>(
    '/api/auth/verify-code',
    {
      ...signInRoute,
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
      const rows = db
        .prepare('SELECT code_hash, attempts FROM login_codes WHERE user_id = ? AND expires_at > ?')
        .all(user.id, now()) as { code_hash: string; attempts: number }[];
      if (rows.length === 0) throw wrong;
      // The sign-in form recognises this answer by "too_many" in the message.
      const tooMany = new HttpError(429, 'too_many_attempts', 'too_many_attempts');
      const attempts = Math.max(...rows.map((r) => r.attempts));
      if (attempts >= MAX_CODE_ATTEMPTS) throw tooMany;
      const hash = sha256(request.body.code.trim());
      if (!rows.some((r) => sameHash(hash, r.code_hash))) {
        db.prepare('UPDATE login_codes SET attempts = ? WHERE user_id = ?').run(attempts + 1, user.id);
        throw attempts + 1 >= MAX_CODE_ATTEMPTS ? tooMany : wrong;
      }
      db.prepare('DELETE FROM login_codes WHERE user_id = ?').run(user.id);
      return signIn(request, reply, user.id);
    },
  );

  app.post<{ Body: { token: string } }>(
    '/api/auth/verify',
    {
      ...signInRoute,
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
      if (row) dropQr([hash]);
      if (!row || row.expires_at <= now()) throw new HttpError(401, 'Link oder QR-Code ist abgelaufen oder schon benutzt.');
      return signIn(request, reply, row.user_id);
    },
  );

  app.post('/api/auth/qr', async (request) => {
    const auth = request.auth!;
    const t = now();
    for (const [id, image] of qrImages) if (image.expiresAt <= t) qrImages.delete(id);

    const live = db
      .prepare(
        "SELECT token_hash FROM login_tokens WHERE session_hash = ? AND kind = 'qr' AND expires_at > ? ORDER BY expires_at DESC, rowid DESC",
      )
      .all(auth.sessionHash, t) as { token_hash: string }[];
    dropQr(live.slice(MAX_LIVE_QR_PER_SESSION - 1).map((r) => r.token_hash));

    const token = randomToken();
    const tokenHash = sha256(token);
    const expiresAt = t + QR_VALID_SECONDS * 1000;
    db.prepare("INSERT INTO login_tokens (token_hash, user_id, kind, expires_at, session_hash) VALUES (?, ?, 'qr', ?, ?)").run(
      tokenHash,
      auth.userId,
      expiresAt,
      auth.sessionHash,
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
    qrImages.set(id, { png, userId: auth.userId, sessionHash: auth.sessionHash, tokenHash, expiresAt });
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
    // Pairing codes shown by this session sign nobody in once it has ended.
    const pairing = db
      .prepare("SELECT token_hash FROM login_tokens WHERE session_hash = ? AND kind = 'qr'")
      .all(auth.sessionHash) as { token_hash: string }[];
    dropQr(pairing.map((r) => r.token_hash));
    sessions.delete(auth.sessionHash);
    ctx.live.closeSession(auth.sessionHash);
    clearSessionCookie(request, reply);
    return { ok: true };
  });

  return {
    purge() {
      const t = now();
      purgeExpired(db, t);
      for (const [id, image] of qrImages) if (image.expiresAt <= t) qrImages.delete(id);
      passwordByAccount.purge();
      passwordByClient.purge();
      codeRequestsByClient.purge();
    },
  };
}
