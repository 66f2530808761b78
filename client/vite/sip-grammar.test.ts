import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { afterAll, describe, expect, it } from 'vitest';
import { hoistGrammarTable } from './sip-grammar';

type Parse = (input: string, options: { startRule: string; data?: unknown }) => void;

const original = createRequire(import.meta.url).resolve('sip.js/lib/grammar/pegjs/dist/grammar.js');
const source = fs.readFileSync(original, 'utf8');
// Inside the project: the test runner loads modules from its own tree only.
fs.mkdirSync(path.resolve('node_modules/.cache'), { recursive: true });
const dir = fs.mkdtempSync(path.resolve('node_modules/.cache/tavrin-grammar-'));
afterAll(() => fs.rmSync(dir, { recursive: true, force: true }));

/** The module as the build ships it, importing SIP.js's own classes from where they are installed. */
async function hoisted(): Promise<Parse> {
  const code = hoistGrammarTable(source).replace(/from "(\.\.\/[^"]+)"/g, (_, rel: string) => `from "${path.resolve(path.dirname(original), rel)}"`);
  const file = path.join(dir, 'grammar.mjs');
  fs.writeFileSync(file, code);
  return ((await import(/* @vite-ignore */ file)) as { parse: Parse }).parse;
}

function run(parse: Parse, input: string, startRule: string): string {
  const options: { startRule: string; data?: unknown } = { startRule };
  try {
    parse(input, options);
  } catch (e) {
    return `error: ${(e as Error).message}`;
  }
  return JSON.stringify(options.data, (_, v: unknown) => (v instanceof Map ? [...v] : v)) + String(options.data);
}

describe('the SIP grammar with its rule table decoded once', () => {
  it('parses every header of an incoming call as SIP.js does, twice in a row, and fails where it fails', async () => {
    const parse = await hoisted();
    const stock = ((await import('sip.js/lib/grammar/pegjs/dist/grammar.js')) as { parse: Parse }).parse;
    const cases: [string, string][] = [
      ['SIP/2.0/WSS 127.0.0.1:5066;branch=z9hG4bK-524287-1---8ab9;rport', 'Via'],
      ['"Ben Brandt" <sip:102@demo.sip.test>;tag=8a2f', 'From'],
      ['<sip:101@demo.sip.test;transport=ws>', 'To'],
      ['<sip:k3v9@127.0.0.1;transport=ws;ob>;expires=600', 'Contact'],
      ['102 INVITE', 'CSeq'],
      ['application/sdp', 'Content_Type'],
      ['<sip:127.0.0.1:5066;transport=ws;lr;r2=on>', 'Record_Route'],
      ['INVITE sip:101@demo.sip.test SIP/2.0', 'Request_Response'],
      ['Digest realm="demo.sip.test", nonce="abc", qop="auth"', 'WWW_Authenticate'],
      ['not a header <<<', 'From'],
    ];
    for (const [input, rule] of cases) {
      const want = run(stock, input, rule);
      expect(run(parse, input, rule), `${rule}: ${input}`).toBe(want);
      // The shared table must come out of a parse as it went in.
      expect(run(parse, input, rule), `${rule} again`).toBe(want);
    }
  });

  it('refuses a grammar module of another form rather than shipping it unchanged', () => {
    expect(() => hoistGrammarTable('export const parse = () => {};')).toThrow(/rule table not found/);
    const impure = source.replace('const peg$bytecode = [\n', 'const peg$bytecode = [\n        options.extra,\n');
    expect(() => hoistGrammarTable(impure)).toThrow(/more than encoded rules/);
  });
});
