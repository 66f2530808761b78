// Keeps the client's layers apart: core ← softphone ← modules, and a module
// reaches another module only through that module's index. The app entry
// (app/, main.tsx) may use everything; nothing uses it.
import path from 'node:path';

const EXT = /\.(tsx?|jsx?|mjs)$/;

/** Where a file sits: { layer, module } with layer one of app, core, softphone, modules, other. */
export function placeOf(file, root) {
  const rel = path.relative(root, file).split(path.sep);
  if (rel[0] === '..' || path.isAbsolute(rel.join('/'))) return { layer: 'outside' };
  const [first, second] = rel;
  if (first === 'core' || first === 'softphone' || first === 'app') return { layer: first };
  if (first === 'modules' && rel.length > 1) return { layer: 'modules', module: EXT.test(second) && rel.length === 2 ? null : second.replace(EXT, ''), rel };
  return { layer: 'other' };
}

function isModuleEntry(target) {
  // modules/<name>, modules/<name>/index, modules/<name>/index.ts(x)
  const rest = target.rel.slice(2);
  return rest.length === 0 || (rest.length === 1 && rest[0].replace(EXT, '') === 'index');
}

// A module's testing/ folder holds fakes for other modules' tests, not for their code.
const isTestFile = (file) => /\.test\.[jt]sx?$/.test(file) || file.split(path.sep).includes('testing');
const isModuleTesting = (target) => target.rel[2] === 'testing';

export function violation(from, target, fromFile = '') {
  if (target.layer === 'outside' || target.layer === 'other') return null;
  if (target.layer === 'app' && from.layer !== 'app' && from.layer !== 'other') return 'nothing below the app entry imports app/';
  switch (from.layer) {
    case 'core':
      return target.layer === 'core' ? null : `core/ must not import ${target.layer}/`;
    case 'softphone':
      return target.layer === 'core' || target.layer === 'softphone' ? null : `softphone/ must not import ${target.layer}/`;
    case 'modules':
      if (target.layer !== 'modules') return null;
      if (target.module === from.module || isModuleEntry(target)) return null;
      if (isModuleTesting(target) && isTestFile(fromFile)) return null;
      return `modules/${from.module} may use modules/${target.module} only through its index`;
    default:
      return null;
  }
}

export const importLayers = {
  meta: {
    type: 'problem',
    docs: { description: 'import direction between the client layers' },
    schema: [{ type: 'object', properties: { root: { type: 'string' } }, required: ['root'], additionalProperties: false }],
    messages: { layer: '{{why}}' },
  },
  create(context) {
    const root = context.options[0].root;
    const file = context.filename;
    const from = placeOf(file, root);
    const check = (node, source) => {
      if (!source || source.type !== 'Literal' || typeof source.value !== 'string') return;
      const specifier = source.value;
      if (!specifier.startsWith('.') && !specifier.startsWith('/')) return; // packages
      const resolved = specifier.startsWith('/') ? path.join(root, specifier) : path.resolve(path.dirname(file), specifier);
      const why = violation(from, placeOf(resolved, root), file);
      if (why) context.report({ node, messageId: 'layer', data: { why } });
    };
    return {
      ImportDeclaration: (node) => check(node, node.source),
      ExportNamedDeclaration: (node) => check(node, node.source),
      ExportAllDeclaration: (node) => check(node, node.source),
      ImportExpression: (node) => check(node, node.source),
    };
  },
};

export default { rules: { 'import-layers': importLayers } };
