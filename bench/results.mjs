// The benchmarks' figures live in RESULTS.md, one "## " section per benchmark;
// a run replaces its own section and leaves the others as they are.
import fs from 'node:fs';

/** Puts `section` (beginning with `heading`) in place of that heading's section of `file`, or appends it. */
export function writeSection(file, heading, section) {
  const text = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '# Benchmark results\n';
  const start = text.indexOf(`${heading}\n`);
  const next = start < 0 ? -1 : text.indexOf('\n## ', start + heading.length);
  const updated = start < 0 ? `${text.trimEnd()}\n\n${section}` : `${text.slice(0, start)}${section}${next < 0 ? '' : text.slice(next)}`;
  fs.writeFileSync(file, updated);
}
