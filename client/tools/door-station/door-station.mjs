#!/usr/bin/env node
// Makes the demo door station ring someone:
//   node client/tools/door-station/door-station.mjs --service http://127.0.0.1:8080 --call 101
// Prints one line per event and ends with the call (exit 0), or with a
// message on standard error (exit 1; 2 for wrong arguments).
import process from 'node:process';
import { parseArgs } from 'node:util';
import { startDoorStation } from './station.mjs';

const USAGE = `usage: node client/tools/door-station/door-station.mjs --call <number> [options]
  --call <number>      the number the station calls (a user's extension)
  --service <url>      the service (http://127.0.0.1:8080); its registrar admits pages of this origin only
  --station <number>   the door station's number (190)
  --email <address>    a company administrator, whose sign-in reads the station's SIP account
                       (env TAVRIN_ADMIN_EMAIL, else admin@demo.test)
  --password <pw>      that administrator's password (env TAVRIN_ADMIN_PASSWORD, else demo)
  --ring-seconds <n>   how long the call may ring unanswered (60)`;

function fail(message, code = 1) {
  console.error(`door-station: ${message}`);
  process.exit(code);
}

let opt;
try {
  ({ values: opt } = parseArgs({
    options: {
      call: { type: 'string' },
      service: { type: 'string', default: 'http://127.0.0.1:8080' },
      station: { type: 'string', default: '190' },
      email: { type: 'string', default: process.env.TAVRIN_ADMIN_EMAIL ?? 'admin@demo.test' },
      password: { type: 'string', default: process.env.TAVRIN_ADMIN_PASSWORD ?? 'demo' },
      'ring-seconds': { type: 'string', default: '60' },
      help: { type: 'boolean', short: 'h' },
    },
  }));
} catch (e) {
  fail(`${e.message}\n${USAGE}`, 2);
}
if (opt.help) {
  console.log(USAGE);
  process.exit(0);
}
if (!opt.call || !/^[0-9+*#]+$/.test(opt.call)) fail(`--call needs a number\n${USAGE}`, 2);
const ringSeconds = Number(opt['ring-seconds']);
if (!Number.isInteger(ringSeconds) || ringSeconds < 1) fail(`--ring-seconds must be a whole number of seconds\n${USAGE}`, 2);

let station = null;
const stop = async () => {
  await station?.close();
  process.exit(130);
};
process.on('SIGINT', stop);
process.on('SIGTERM', stop);

try {
  station = await startDoorStation({
    service: opt.service,
    call: opt.call,
    station: opt.station,
    email: opt.email,
    password: opt.password,
    ringSeconds,
    onEvent: (line) => console.log(line),
  });
  await station.done;
} catch (e) {
  await station?.close();
  fail(e.message);
}
await station.close();
