// The benchmarks' figures live in RESULTS.md, one "## " section per benchmark;
// a run replaces its own section and leaves the others as they are.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';

/** Puts `section` (beginning with `heading`) in place of that heading's section of `file`, or appends it. */
export function writeSection(file, heading, section) {
  const text = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '# Benchmark results\n';
  const start = text.indexOf(`${heading}\n`);
  const next = start < 0 ? -1 : text.indexOf('\n## ', start + heading.length);
  const updated = start < 0 ? `${text.trimEnd()}\n\n${section}` : `${text.slice(0, start)}${section}${next < 0 ? '' : text.slice(next)}`;
  fs.writeFileSync(file, updated);
}

/** The short commit the figures were measured at, marked when `paths` have uncommitted changes. */
export function commitOf(paths = ['client', 'service']) {
  try {
    const commit = execFileSync('git', ['rev-parse', '--short', 'HEAD'], { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim();
    const dirty = execFileSync('git', ['status', '--porcelain', '--', ...paths], { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim();
    return dirty ? `${commit} with uncommitted changes in ${paths.map((p) => `${p}/`).join(' or ')}` : commit;
  } catch {
    return 'unknown'; // run from a copy of the tree without its history
  }
}
