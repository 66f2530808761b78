/**
 * The consent page of a meeting: a plain page the participants open on
 * their own phones through the QR code the recording user shows. It names
 * what is recorded and how long it is kept, and takes a person's
 * confirmation, stored as "elektronisch". It answers without a session; the
 * unguessable token in its address is what lets a person in, and a
 * foreign page cannot post to it (the gate refuses cross-site posts).
 */
import type { FastifyInstance, FastifyReply } from 'fastify';
import QRCode from 'qrcode';
import type { Context } from './context.ts';

/** Version of the consent text below; a consent records the one it was given to. */
export const CONSENT_VERSION = '1';
export const CONSENT_PATH = '/einwilligung';
export const NAME_MAX = 120;

export interface ConsentMeeting {
  id: number;
  tenantName: string;
  titel: string;
  startedAt: string;
  audioDeletedAt: string | null;
  teilnehmer: string[];
  eingewilligt: string[];
}

export interface ConsentPageHooks {
  /** The meeting behind a page token, or null. */
  byToken(token: string): ConsentMeeting | null;
  /** Stores a person's own confirmation; returns the stored time. */
  confirm(meetingId: number, name: string): string;
}

export function consentUrl(ctx: Context, token: string): string {
  return `${ctx.publicUrl}${CONSENT_PATH}?token=${encodeURIComponent(token)}`;
}

/** The QR code of the consent page as an image address (PNG data URL). */
export function consentQr(url: string): Promise<string> {
  return QRCode.toDataURL(url, { errorCorrectionLevel: 'M', margin: 2, width: 320 });
}

const esc = (s: string) => s.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]!);

function when(iso: string): string {
  const t = Date.parse(iso.includes('T') || iso.endsWith('Z') ? iso : `${iso.replace(' ', 'T')}Z`);
  if (Number.isNaN(t)) return '';
  return new Intl.DateTimeFormat('de-DE', { timeZone: 'Europe/Berlin', day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit' }).format(t);
}

function page(title: string, body: string): string {
  return `<!doctype html>
<html lang="de"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="robots" content="noindex"><title>${esc(title)}</title>
<style>
body{margin:0;font:16px/1.5 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;background:#f4f5f7;color:#1b1d21}
main{max-width:34rem;margin:0 auto;padding:1.25rem}
h1{font-size:1.4rem;margin:.5rem 0 1rem}
section{background:#fff;border-radius:.75rem;padding:1rem 1.1rem;margin:0 0 1rem;box-shadow:0 1px 2px rgba(0,0,0,.08)}
h2{font-size:1rem;margin:0 0 .35rem}
p{margin:.3rem 0}
label{display:flex;gap:.6rem;align-items:center;padding:.55rem 0;font-size:1.05rem}
input[type=radio]{width:1.3rem;height:1.3rem}
input[type=text]{width:100%;box-sizing:border-box;font:inherit;padding:.7rem;border:1px solid #b9bec7;border-radius:.5rem}
button{width:100%;font:inherit;font-weight:600;padding:.9rem;margin-top:1rem;border:0;border-radius:.6rem;background:#1f6feb;color:#fff}
.meta{color:#5b616b;font-size:.9rem}
@media (prefers-color-scheme:dark){body{background:#15171a;color:#e8eaed}section{background:#202327;box-shadow:none}.meta{color:#a3a9b3}input[type=text]{background:#15171a;color:inherit;border-color:#3b4048}}
</style></head><body><main>${body}</main></body></html>`;
}

function consentPage(m: ConsentMeeting, token: string, error: string | null): string {
  const date = when(m.startedAt);
  const done = new Set(m.eingewilligt.map((n) => n.trim().toLowerCase()));
  const open = m.teilnehmer.filter((n) => !done.has(n.trim().toLowerCase()));
  const choices = open
    .map((n, i) => `<label><input type="radio" name="name" value="${esc(n)}"${i === 0 && open.length === 1 ? ' checked' : ''}> ${esc(n)}</label>`)
    .join('');
  const kept = m.audioDeletedAt
    ? `<p>Die Tonaufnahme wurde am ${esc(when(m.audioDeletedAt))} gelöscht.</p>`
    : '<p>Die Tonaufnahme wird gelöscht, sobald das Protokoll erstellt ist – in der Regel wenige Minuten nach dem Ende der Besprechung.</p>';
  return page(
    'Einwilligung zur Aufnahme',
    `<h1>Einwilligung zur Aufnahme</h1>
<section><h2>Besprechung</h2><p>${esc(m.tenantName)} nimmt die Besprechung „${esc(m.titel || 'Ohne Titel')}“${date ? ` vom ${esc(date)} Uhr` : ''} auf.</p></section>
<section><h2>Was aufgenommen wird</h2><p>Der Ton der Besprechung: alles, was im Raum gesagt wird. Es wird kein Bild aufgenommen.</p>
<p>Aus der Aufnahme entstehen ein Transkript mit den Sprechern und ein Protokoll mit Beschlüssen, offenen Fragen, Terminen und Aufgaben. Privates, das nebenbei zur Sprache kommt, lässt die Auswertung weg.</p></section>
<section><h2>Wie lange es gespeichert wird</h2>${kept}
<p>Transkript und Protokoll bleiben bei ${esc(m.tenantName)} gespeichert, bis die Besprechung gelöscht wird.</p></section>
<section><h2>Ihre Einwilligung</h2>${error ? `<p role="alert"><strong>${esc(error)}</strong></p>` : ''}
<form method="post" action="${CONSENT_PATH}?token=${esc(encodeURIComponent(token))}">
${choices ? `<fieldset style="border:0;padding:0;margin:0"><legend>Wer sind Sie?</legend>${choices}</fieldset><p class="meta">Nicht auf der Liste? Dann den Namen eintragen:</p>` : '<p>Bitte Ihren Namen eintragen:</p>'}
<input type="text" name="eigener_name" maxlength="${NAME_MAX}" autocomplete="name" aria-label="Ihr Name" placeholder="Vor- und Nachname">
<button type="submit">Ich bin mit der Aufnahme einverstanden</button></form>
${m.eingewilligt.length ? `<p class="meta">Bereits bestätigt: ${m.eingewilligt.map(esc).join(', ')}</p>` : ''}
<p class="meta">Fassung ${CONSENT_VERSION}</p></section>`,
  );
}

const gone = () =>
  page('Einwilligung zur Aufnahme', '<h1>Diese Seite gibt es nicht (mehr)</h1><section><p>Die Besprechung wurde gelöscht oder der Code ist falsch. Bitte den QR-Code noch einmal scannen.</p></section>');

export function consentPageRoutes(app: FastifyInstance, hooks: ConsentPageHooks): void {
  // The page's own form; only in this scope.
  app.addContentTypeParser('application/x-www-form-urlencoded', { parseAs: 'string', bodyLimit: 4096 }, (_request, body, done) => {
    done(null, Object.fromEntries(new URLSearchParams(body as string)));
  });
  // The token in the address never leaves for other sites; "no-referrer" would
  // also make the browser send "Origin: null" with the page's own form, which
  // the service refuses as a foreign origin.
  const html = (reply: FastifyReply, status: number, body: string) =>
    reply.code(status).type('text/html; charset=utf-8').header('Referrer-Policy', 'same-origin').send(body);

  app.get(CONSENT_PATH, { config: { public: true } }, async (request, reply) => {
    const token = String((request.query as { token?: unknown }).token ?? '');
    const m = token ? hooks.byToken(token) : null;
    if (!m) return html(reply, 404, gone());
    return html(reply, 200, consentPage(m, token, null));
  });

  app.post(CONSENT_PATH, { config: { public: true } }, async (request, reply) => {
    const token = String((request.query as { token?: unknown }).token ?? '');
    const m = token ? hooks.byToken(token) : null;
    if (!m) return html(reply, 404, gone());
    const form = (request.body ?? {}) as Record<string, unknown>;
    const typed = typeof form.eigener_name === 'string' ? form.eigener_name.trim() : '';
    const chosen = typeof form.name === 'string' ? form.name.trim() : '';
    const name = typed || chosen;
    if (!name || name.length > NAME_MAX) return html(reply, 400, consentPage(m, token, 'Bitte Ihren Namen wählen oder eintragen.'));
    const at = hooks.confirm(m.id, name);
    return html(
      reply,
      200,
      page(
        'Einwilligung gespeichert',
        `<h1>Danke, ${esc(name)}</h1><section><p>Ihre Einwilligung zur Aufnahme der Besprechung „${esc(m.titel || 'Ohne Titel')}“ ist gespeichert (${esc(when(at))} Uhr, Fassung ${CONSENT_VERSION}).</p><p>Sie können diese Seite jetzt schließen.</p></section>`,
      ),
    );
  });
}
