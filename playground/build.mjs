// Writes the playground's folder of static files: the bundle of src/ (with
// its style sheet), the page with the explanations of the diagnostic codes,
// the offline worker and the WebAssembly module built by scripts/playground.
// Usage: node build.mjs OUTDIR MODULEDIR CODES_HTML
import { build } from 'esbuild';
import { copyFile, mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';

const [outDir, moduleDir, codesFile] = process.argv.slice(2);
if (!outDir || !moduleDir || !codesFile) {
  console.error('usage: node build.mjs OUTDIR MODULEDIR CODES_HTML');
  process.exit(2);
}
const here = new URL('.', import.meta.url).pathname;

await mkdir(outDir, { recursive: true });
await build({
  entryPoints: { app: join(here, 'src/main.js') },
  bundle: true,
  minify: true,
  format: 'esm',
  target: ['chrome111', 'firefox113'],
  outdir: outDir,
  external: ['./hoxen.mjs'],
  loader: { '.hasm': 'text' },
  entryNames: '[name]',
  logLevel: 'warning',
});
await build({
  entryPoints: { app: join(here, 'src/style.css') },
  bundle: true,
  minify: true,
  outdir: outDir,
  logLevel: 'warning',
});
const page = await readFile(join(here, 'index.html'), 'utf8');
const codes = await readFile(codesFile, 'utf8');
await writeFile(join(outDir, 'index.html'), page.replace('<!-- codes -->', codes));
await copyFile(join(here, 'sw.js'), join(outDir, 'sw.js'));
for (const file of ['hoxen.mjs', 'hoxen.wasm']) await copyFile(join(moduleDir, file), join(outDir, file));
