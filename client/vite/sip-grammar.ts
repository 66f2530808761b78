import type { Plugin } from 'vite';

// SIP.js's message grammar is a generated parser that decodes its whole rule
// table (some 350 rules) every time it is called, and it is called once for
// every header of every SIP message: an incoming call paid about 6 ms of
// decoding before its card could be drawn. The table depends on nothing but
// itself, so it is decoded once, when the module loads.

const GRAMMAR = /\/sip\.js\/lib\/grammar\/pegjs\/dist\/grammar\.js$/;
const TABLE_START = '\n    const peg$bytecode = [\n';
const TABLE_END = '\n    ];\n';
const PARSER = '\nfunction peg$parse(';
// Nothing but string literals handed to the decoder: nothing from the parser's scope.
const PURE_TABLE = /^(?:\s*peg\$decode\("(?:[^"\\\n]|\\.)*"\),?)*\s*$/;

/** The grammar module with its rule table decoded once at load; throws when the module no longer has the expected form. */
export function hoistGrammarTable(code: string): string {
  const start = code.indexOf(TABLE_START);
  const end = start < 0 ? -1 : code.indexOf(TABLE_END, start);
  const parser = code.indexOf(PARSER);
  if (start < 0 || end < 0 || parser < 0 || parser > start) throw new Error('sip.js grammar: rule table not found');
  const table = code.slice(start + TABLE_START.length, end);
  if (!PURE_TABLE.test(table)) throw new Error('sip.js grammar: the rule table holds more than encoded rules');
  const hoisted =
    '\nfunction peg$decodeOnce(s) {\n    return s.split("").map((ch) => ch.charCodeAt(0) - 32);\n}\n' +
    `const peg$ruleTable = [\n${table.replaceAll('peg$decode(', 'peg$decodeOnce(')}\n];\n`;
  return (
    code.slice(0, parser) +
    hoisted +
    code.slice(parser, start) +
    '\n    const peg$bytecode = peg$ruleTable;\n' +
    code.slice(end + TABLE_END.length)
  );
}

/** Applies `hoistGrammarTable` in the build; fails the build when SIP.js's grammar was not met, so an upgrade cannot drop it unnoticed. */
export function sipGrammarOnce(): Plugin {
  let seen = false;
  return {
    name: 'tavrin-sip-grammar-once',
    apply: 'build',
    transform(code, id) {
      if (!GRAMMAR.test(id.split('?')[0] ?? id)) return null;
      seen = true;
      return { code: hoistGrammarTable(code), map: null };
    },
    buildEnd(error) {
      if (!error && !seen) this.error('sip.js grammar module not found in the build');
    },
  };
}
