#!/usr/bin/env node
// Drops a voicemail message into a user's mailbox on a running stand-in
// service, the way the telephone system hands over what a caller left: it
// signs in as an administrator of the recipient's company and posts the
// message, so that the service stores it and tells the owner's open clients
// ("voicemail.new"). Nothing writes the database behind the service's back.
//
//   node service/scripts/voicemail-drop.mjs --to anna@demo.test \
//     --from '"Müller" <+4968112345>' --text "Bitte rufen Sie zurück"
//   node service/scripts/voicemail-drop.mjs --to anna@demo.test --from '<+4968112345>' --wav message.wav
//
// Environment:
//   TAVRIN_SERVICE_URL     the service (http://127.0.0.1:$TAVRIN_PORT, port 8080 by default)
//   TAVRIN_ADMIN_PASSWORD  the administrator's password (else TAVRIN_DEMO_PASSWORD, else "demo")
import fs from 'node:fs';
import { parseArgs } from 'node:util';

const USAGE = `usage: voicemail-drop.mjs --to <e-mail> --from <caller id> (--text <words> | --wav <file>) [options]
  --to <e-mail>       the mailbox owner (a user with an extension)
  --from <caller id>  as the telephone system writes it, e.g. '"Müller" <+4968112345>'
  --text <words>      spoken by the service's voice (espeak-ng, German)
  --wav <file>        a PCM WAV file to store as it is (at most 10 MB)
  --service <url>     the running service (TAVRIN_SERVICE_URL, else http://127.0.0.1:8080)
  --admin <e-mail>    administrator to sign in as (admin@<the recipient's domain>)`;

function fail(message, code = 2) {
  console.error(`voicemail-drop: ${message}`);
  if (code === 2) console.error(USAGE);
  process.exit(code);
}

let opt;
try {
  ({ values: opt } = parseArgs({
    options: {
      to: { type: 'string' },
      from: { type: 'string' },
      text: { type: 'string' },
      wav: { type: 'string' },
      service: { type: 'string' },
      admin: { type: 'string' },
      help: { type: 'boolean', default: false },
    },
  }));
} catch (err) {
  fail(err.message);
}
if (opt.help) {
  console.log(USAGE);
  process.exit(0);
}
if (!opt.to || !opt.to.includes('@')) fail('--to must be an e-mail address');
if (!opt.from?.trim()) fail('--from is required');
if ((opt.text === undefined) === (opt.wav === undefined)) fail('give either --text or --wav');

const env = process.env;
const service = (opt.service ?? env.TAVRIN_SERVICE_URL ?? `http://127.0.0.1:${env.TAVRIN_PORT || '8080'}`).replace(/\/+$/, '');
const adminEmail = opt.admin ?? `admin@${opt.to.split('@')[1]}`;
const password = env.TAVRIN_ADMIN_PASSWORD ?? env.TAVRIN_DEMO_PASSWORD ?? 'demo';

async function answer(res) {
  const text = await res.text();
  try {
    return JSON.parse(text);
  } catch {
    return { error: text || `HTTP ${res.status}` };
  }
}

try {
  const login = await fetch(`${service}/api/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: adminEmail, password }),
  });
  if (!login.ok) fail(`sign-in as ${adminEmail} refused: ${(await answer(login)).error}`, 1);
  const cookie = login.headers
    .getSetCookie()
    .map((c) => c.split(';')[0])
    .join('; ');

  const form = new FormData();
  form.append('to', opt.to);
  form.append('callerid', opt.from.trim());
  if (opt.wav !== undefined) form.append('audio', new Blob([fs.readFileSync(opt.wav)], { type: 'audio/wav' }), 'message.wav');
  else form.append('text', opt.text);
  const res = await fetch(`${service}/api/admin/voicemail-messages`, { method: 'POST', headers: { cookie }, body: form });
  const body = await answer(res);
  // Sign out either way: the session was only for this drop.
  await fetch(`${service}/api/auth/logout`, { method: 'POST', headers: { cookie } }).catch(() => {});
  if (!res.ok) fail(`${res.status}: ${body.error}`, 1);
  const { folder, id, duration } = body.item;
  console.log(`voicemail-drop: message ${folder}/${id} (${duration} s) for ${opt.to} from ${opt.from.trim()}`);
} catch (err) {
  fail(`${service}: ${err.cause?.message ?? err.message}`, 1);
}
