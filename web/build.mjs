// Bundles the replay page: src/main.js with three.js into one script, inlined with the style
// into src/viewer.html, written as OUTDIR/viewer.html (kestrex-sim view fills in a recording).
//
//   node build.mjs OUTDIR
import { build } from 'esbuild';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const outDir = process.argv[2];
if (!outDir) {
  console.error('usage: node build.mjs OUTDIR');
  process.exit(2);
}

const result = await build({
  entryPoints: [join(here, 'src', 'main.js')],
  bundle: true,
  minify: true,
  format: 'iife',
  target: 'es2020',
  legalComments: 'none',
  write: false,
  logLevel: 'warning',
});
// Nothing in the script may close its element early.
const script = result.outputFiles[0].text.replace(/<\/(script)/gi, '<\\/$1');
const style = readFileSync(join(here, 'src', 'style.css'), 'utf8');
const template = readFileSync(join(here, 'src', 'viewer.html'), 'utf8');
const page = template
  .replace('/*KESTREX-STYLE*/', () => style)
  .replace('/*KESTREX-SCRIPT*/', () => script);
mkdirSync(outDir, { recursive: true });
writeFileSync(join(outDir, 'viewer.html'), page);
