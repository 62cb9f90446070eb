// The playground in headless Chromium, as a user drives it: the built folder
// served on the loopback address, programs typed into the editor, and what the
// page shows compared with what the assembler, the disassembler and
// hoxen-check print for the same files.
//
// Environment: PLAYGROUND_DIR (the built folder, build/playground by default),
// HOXEN_BIN (the programs, build/bin), SCREENSHOT (where the screenshot goes,
// build/playground-screenshot.png), BENCH_OUT (where the in-browser timing
// goes, build/playground-bench.txt), CHROMIUM (the browser, chromium on PATH by default).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { deflateRawSync, gzipSync, inflateRawSync } from 'node:zlib';
import { chromium } from 'playwright-core';

const repo = resolve(new URL('../..', import.meta.url).pathname);
const site = resolve(process.env.PLAYGROUND_DIR ?? join(repo, 'build/playground'));
const bin = resolve(process.env.HOXEN_BIN ?? join(repo, 'build/bin'));
const screenshotPath = resolve(process.env.SCREENSHOT ?? join(repo, 'build/playground-screenshot.png'));
const benchPath = resolve(process.env.BENCH_OUT ?? join(repo, 'build/playground-bench.txt'));
const hoxenCheck = join(bin, 'hoxen-check');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

let server;
let origin;
let browser;
let work;

function findOnPath(name) {
  for (const dir of (process.env.PATH ?? '').split(':')) if (existsSync(join(dir, name))) return join(dir, name);
  throw new Error(`${name} is not on PATH`);
}

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'playground-test-'));
  server = createServer((request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    const file = join(site, path === '/' ? 'index.html' : path);
    if (!file.startsWith(site) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? findOnPath('chromium'),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

// A page of the playground whose every request must stay on the server.
async function openPage(t, url = `${origin}/`, viewport = { width: 1400, height: 900 }) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const strays = [];
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.origin !== origin && url.protocol !== 'blob:' && url.protocol !== 'data:') strays.push(request.url());
  });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  t.after(async () => {
    await context.close();
    assert.deepEqual(strays, [], 'no request leaves the page');
    assert.deepEqual(errors, [], 'no script error');
  });
  await page.goto(url);
  await page.waitForSelector('body.ready');
  return page;
}

const generation = (page) => page.$eval('#counts', (e) => Number(e.dataset.generation ?? 0));

// Runs f, then waits until the page has checked the source again.
async function afterCheck(page, f) {
  const before = await generation(page);
  await f();
  await page.waitForFunction((n) => Number(document.querySelector('#counts').dataset.generation) > n, before);
}

// Types the source, or pastes it as one input; a source with bytes that a
// keyboard does not type is opened as a file.
async function replaceSource(page, text, { typed = false, opened = false } = {}) {
  if (opened) {
    await afterCheck(page, () => page.setInputFiles('#open', { name: 'program.hasm', mimeType: 'text/plain', buffer: Buffer.from(text) }));
    return;
  }
  await page.click('.cm-content');
  await page.keyboard.press('Control+A');
  await afterCheck(page, () => page.keyboard.press('Delete'));
  await afterCheck(page, () => (typed ? typeLines(page, text) : page.keyboard.insertText(text)));
}

// Types line by line; Escape closes any completion list before Enter.
async function typeLines(page, text) {
  for (const [index, line] of text.split('\n').entries()) {
    if (index > 0) await page.keyboard.press('Enter');
    await page.keyboard.type(line);
    await page.keyboard.press('Escape');
  }
}

function run(program, args, cwd) {
  const result = spawnSync(join(bin, program), args, { cwd, encoding: 'utf8' });
  return { stdout: result.stdout, stderr: result.stderr, status: result.status };
}

// What the programs make of a source saved as program.hasm.
function programsOn(source) {
  const dir = mkdtempSync(join(work, 'case-'));
  writeFileSync(join(dir, 'program.hasm'), source);
  const assembled = run('assembler', ['program.hasm', '-o', 'program.hobj'], dir);
  const listed = assembled.status === 0 ? run('disassembler', ['program.hobj'], dir) : null;
  const checked = spawnSync(hoxenCheck, ['--format=gcc', 'program.hasm'], { cwd: dir, encoding: 'utf8' }).stdout;
  const object = assembled.status === 0 ? readFileSync(join(dir, 'program.hobj')) : null;
  return { assembled, listed, checked, object };
}

const readPane = (page, id) => page.$eval(`#${id} pre`, (e) => e.textContent);

// The problems list as records.
const readProblems = (page) => page.$$eval('#problems li', (items) => items.map((item) =>
  ({ ...item.dataset, message: item.querySelector('.message').textContent })));

// In hoxen-check's gcc form: PATH:LINE:COLUMN: SEVERITY: MESSAGE [CODE].
const gccForm = (p) => `program.hasm:${p.line}:${p.column}: ${p.severity}: ${p.message} [${p.code}]`;

// The source the editor holds, line by line as it shows them.
const readSource = (page) => page.$$eval('.cm-line', (lines) => lines.map((line) => line.textContent).join('\n'));

// The bytes a hex pane shows: the sixteen columns after each offset.
function hexBytes(text) {
  return Buffer.from(text.split('\n').flatMap((line) => line.slice(10, 59).trim().split(/\s+/).filter(Boolean))
    .map((byte) => parseInt(byte, 16)));
}

const CASES = [
  { name: 'a clean program, typed key by key', typed: true,
    source: '; count\nstart: set %r3, 42\nloop: ADD %r5, %r7\nadd.kernel %r5 %r7\nJMP @loop\nNOP\n' },
  { name: 'a program with warnings',
    source: 'top: ADD %r1, 0x10\n  add.kernal %r2, %r3\n  SUB %r1, %r2, %r3\ntop: NOP\n  JMP @top\n' },
  { name: 'a failing program', source: 'loop: FOO %r1\n  JMP @Loop\n  set 5\n  ADD %r1, %r2\n' },
  { name: 'an opened source with a byte order mark, carriage returns and a NUL', opened: true,
    source: '\ufeffstart: NOP\r\n  ADD %r1,\r%r2\n  SUB %r1\u0000, %r2\n' },
];

for (const c of CASES) {
  test(`the page equals the programs on ${c.name}`, async (t) => {
    const page = await openPage(t);
    await replaceSource(page, c.source, c);
    const expected = programsOn(c.source);
    if (expected.assembled.status === 0) {
      assert.equal(await readPane(page, 'listing'), expected.listed.stdout.replace(/\n$/, ''));
      await page.click('#tab-object');
      assert.deepEqual(hexBytes(await readPane(page, 'hex')), expected.object);
      // "Assembled program.hasm: N instructions, E ext slots" and "Wrote program.hobj (B bytes)".
      const [, counts] = expected.assembled.stdout.match(/^Assembled program\.hasm: (.*)$/m);
      const [, bytes] = expected.assembled.stdout.match(/^Wrote program\.hobj \((\d+) bytes\)$/m);
      assert.ok((await page.textContent('#counts')).startsWith(`${counts} · ${bytes} bytes`));
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
      assert.equal(download.suggestedFilename(), 'program.hobj');
      assert.deepEqual(readFileSync(await download.path()), expected.object, 'the download is the object file');
    } else {
      assert.equal(await page.textContent('#messages'), expected.assembled.stderr.replace(/\n$/, ''));
      assert.equal(await page.isDisabled('#download'), true);
    }
    const problems = await readProblems(page);
    // Errors as the assembler prints them; all of them as hoxen-check prints them.
    const errors = problems.filter((p) => p.severity === 'error').map((p) => `program.hasm:${p.line}: ${p.message}`);
    assert.deepEqual(errors, expected.assembled.stderr.split('\n').slice(0, -2));
    assert.deepEqual(problems.map(gccForm), expected.checked.split('\n').filter(Boolean));
    // Marked in the gutter, and underlined where the text at fault is visible
    // (an underline cannot run under a control character's placeholder).
    const marked = await page.$$eval('.cm-lint-marker', (markers) => markers.length);
    assert.equal(marked > 0, problems.length > 0, 'diagnostics are marked in the gutter');
    const underlined = await page.$$eval('.cm-lintRange', (ranges) => ranges.length);
    if (!c.opened) assert.equal(underlined > 0, problems.length > 0, 'diagnostics are underlined in the editor');
  });
}

test('hover and the cursor line show the library\'s answer: a statement\'s row and its words as the listing shows them', async (t) => {
  const page = await openPage(t);
  const source = 'start: set %r3, 42\nloop: ADD %r5, %r300\nJMP @loop\n';
  await replaceSource(page, source);
  const listing = programsOn(source).listed.stdout.split('\n');
  await page.hover('.hx-mnemonic >> text=ADD');
  const tooltip = await page.waitForSelector('.cm-tooltip-hover');
  const text = await tooltip.textContent();
  assert.match(text, /family 8, variant 0, category CMP, mode user/); // hasm(5): families 8 to 15 are CMP
  assert.ok(text.includes(listing.find((line) => line.includes('] ADD'))), text);
  await page.mouse.move(5, 5);
  await page.waitForSelector('.cm-tooltip-hover', { state: 'detached' });
  await page.hover('.hx-label-reference');
  await page.waitForFunction(() => document.querySelector('.cm-tooltip-hover')?.textContent.includes('label loop'));
  assert.match(await page.textContent('.cm-tooltip-hover'), /word 3, defined on line 2/);
  await page.mouse.move(5, 5);
  await page.waitForSelector('.cm-tooltip-hover', { state: 'detached' });
  // The register's word holds the low 8 bits of 300.
  await page.hover('.hx-register >> text=%r300');
  await page.waitForFunction(() => document.querySelector('.cm-tooltip-hover')?.textContent.includes('register'));
  assert.match(await page.textContent('.cm-tooltip-hover'), /^register 44 /);
  // The keyboard alone: the cursor on the set statement shows its three words, and no more.
  await page.click('.cm-content');
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('End');
  for (let i = 0; i < 10; ++i) await page.keyboard.press('ArrowLeft'); // into "set"
  const shown = await page.textContent('#cursor-info .hover-listing');
  assert.equal(shown, listing.filter((l) => /^000[01]:/.test(l)).join('\n'));
});

test('completion is the library\'s: mnemonics and set where a statement starts, labels after @', async (t) => {
  const page = await openPage(t);
  await replaceSource(page, 'loop: NOP\nlater: HALT\n');
  await page.keyboard.press('Control+End');
  await page.keyboard.type('se');
  await page.waitForSelector('.cm-tooltip-autocomplete');
  assert.ok((await page.$$eval('.cm-completionLabel', (labels) => labels.map((l) => l.textContent))).includes('set'));
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('add_');
  await page.waitForFunction(() => [...document.querySelectorAll('.cm-completionLabel')].every((l) => l.textContent.startsWith('add_')));
  const offered = await page.$$eval('.cm-completionLabel', (labels) => labels.map((l) => l.textContent));
  assert.deepEqual(offered.sort(), ['add_f', 'add_sat']); // in the case typed
  await page.keyboard.press('Enter');
  await page.keyboard.type(' %r1, @');
  await page.waitForFunction(() => document.querySelectorAll('.cm-completionLabel').length === 2);
  assert.deepEqual(await page.$$eval('.cm-completionLabel', (labels) => labels.map((l) => l.textContent).sort()), ['later', 'loop']);
});

test('a warning\'s code actions are the library\'s: its fix and its suppression comment', async (t) => {
  const page = await openPage(t);
  // The comment silences the cut of 300, so the hexadecimal operand's warning is the one shown.
  await replaceSource(page, '; hoxen-check: disable=value-cut ; it is meant\nADD 300, 0x10\n');
  await page.hover('.cm-lintRange');
  await page.waitForSelector('.cm-tooltip-lint .cm-diagnosticAction');
  const titles = await page.$$eval('.cm-tooltip-lint .cm-diagnosticAction', (buttons) => buttons.map((b) => b.textContent));
  assert.deepEqual(titles, ["Replace '0x10' with '16'", 'Disable not-a-number on this line']);
  await afterCheck(page, () => page.click('.cm-tooltip-lint .cm-diagnosticAction >> text=Disable not-a-number on this line'));
  assert.equal(await readSource(page), '; hoxen-check: disable=value-cut,not-a-number ; it is meant\nADD 300, 0x10\n');
  assert.deepEqual(await readProblems(page), []);
});

test('Format lays the source out as hoxen-format does, as one change that undo takes back', async (t) => {
  const page = await openPage(t);
  const source = '\u00e9t\u00e9: set %r3 , 42\n  ADD %r1 %r2 ; sum  \nHALT';
  await replaceSource(page, source);
  const dir = mkdtempSync(join(work, 'format-'));
  writeFileSync(join(dir, 'program.hasm'), source);
  const formatted = run('hoxen-format', ['program.hasm'], dir);
  assert.equal(formatted.status, 0);
  await afterCheck(page, () => page.click('#format'));
  assert.equal(await readSource(page), formatted.stdout);
  await afterCheck(page, () => page.keyboard.press('Control+z'));
  assert.equal(await readSource(page), source);
});

test('the keyboard alone: Tab reaches the editor and leaves it, arrow keys move between the outputs', async (t) => {
  const page = await openPage(t);
  const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.className);
  let presses = 0;
  while (!(await focused()).includes('cm-content') && presses++ < 20) await page.keyboard.press('Tab');
  assert.match(await focused(), /cm-content/);
  await page.keyboard.press('Control+A');
  await afterCheck(page, () => page.keyboard.type('NOP'));
  await page.keyboard.press('Escape');
  await page.keyboard.press('Tab');
  assert.doesNotMatch(await focused(), /cm-content/, 'Tab leaves the editor');
  presses = 0;
  while ((await focused()) !== 'tab-listing' && presses++ < 20) await page.keyboard.press('Tab');
  await page.keyboard.press('ArrowRight');
  assert.equal(await focused(), 'tab-object');
  assert.equal(await page.isVisible('#hex'), true);
  assert.equal(await page.isVisible('#listing'), false);
});

test('a narrow screen puts the output under the source, with nothing wider than the screen', async (t) => {
  const page = await openPage(t, `${origin}/`, { width: 390, height: 800 });
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true);
  const source = await page.$eval('#source', (e) => e.getBoundingClientRect().toJSON());
  const output = await page.$eval('#output', (e) => e.getBoundingClientRect().toJSON());
  assert.ok(output.top >= source.bottom, 'the output follows the source');
  assert.ok(output.width <= 390 && source.width <= 390);
});

test('every code hoxen-check knows is explained in the page, and a code\'s link leads there', async (t) => {
  const listed = spawnSync(join(bin, 'hoxen-check'), ['--list-codes'], { encoding: 'utf8' });
  assert.equal(listed.status, 0, 'hoxen-check --list-codes');
  const codes = listed.stdout.split('\n').filter(Boolean).map((line) => line.split(/\s+/)[0]);
  const page = await openPage(t);
  const missing = await page.evaluate((all) => all.filter((code) => !document.getElementById(`code-${code}`)), codes);
  assert.deepEqual(missing, []);
  await replaceSource(page, 'ADD %r1, 0x10\n');
  const address = page.url();
  await page.click('#problems a.code');
  assert.equal(await page.$eval('#codes', (e) => e.open), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'code-not-a-number');
  assert.equal(page.url(), address, 'the address still holds the source');
});

test('an opened or dropped object file is listed, a bad one gives the disassembler\'s message', async (t) => {
  const page = await openPage(t);
  const good = programsOn('NOP\nHALT\n').object;
  const files = [
    ['good.hobj', good],
    ['magic.hobj', Buffer.concat([Buffer.from('HOXENOBX'), good.subarray(8)])],
    ['short.hobj', good.subarray(0, 12)],
    ['cut.hobj', good.subarray(0, good.length - 2)],
  ];
  for (const [name, bytes] of files) {
    const dir = mkdtempSync(join(work, 'object-'));
    writeFileSync(join(dir, name), bytes);
    const expected = run('disassembler', [name], dir);
    await page.setInputFiles('#open', { name, mimeType: 'application/octet-stream', buffer: bytes });
    await page.waitForFunction((n) => document.querySelector('#opened-name').textContent === n, name);
    const shown = await readPane(page, 'opened');
    assert.equal(shown, (expected.status === 0 ? expected.stdout : expected.stderr).replace(/\n$/, ''), name);
    assert.equal(await page.$eval('#opened', (e) => e.classList.contains('failed')), expected.status !== 0, name);
  }
  // Dropped on the page rather than chosen.
  const dropped = await page.evaluateHandle((bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], 'dropped.hobj'));
    return transfer;
  }, [...good]);
  await page.dispatchEvent('body', 'drop', { dataTransfer: dropped });
  await page.waitForFunction(() => document.querySelector('#opened-name').textContent === 'dropped.hobj');
  const dir = mkdtempSync(join(work, 'object-'));
  writeFileSync(join(dir, 'dropped.hobj'), good);
  assert.equal(await readPane(page, 'opened'), run('disassembler', ['dropped.hobj'], dir).stdout.replace(/\n$/, ''));
});

test('a share link reproduces the source, its listing and its diagnostics', async (t) => {
  const page = await openPage(t);
  const source = 'again: ADD %r1, 0x10\nJMP @again\n';
  await replaceSource(page, source);
  // The address is rewritten a moment after each check: until it holds this
  // source, it may hold the example's or the emptied editor's.
  const holds = (url) => {
    const { hash } = new URL(url);
    return hash.startsWith('#source=') && inflateRawSync(Buffer.from(hash.slice(8), 'base64url')).toString() === source;
  };
  for (const deadline = Date.now() + 5000; !holds(page.url()); await page.waitForTimeout(50))
    assert.ok(Date.now() < deadline, 'the address holds the source');
  const link = page.url();
  const listing = await readPane(page, 'listing');
  const problems = await readProblems(page);
  const second = await openPage(t, link);
  assert.equal(await readSource(second), source);
  assert.equal(await readPane(second, 'listing'), listing);
  assert.deepEqual(await readProblems(second), problems);
});

// The page takes sources and files of up to 16 MiB, as it says; the library
// reports a check that runs out of the module's memory, and the module takes
// the next source.
test('a link or a file past 16 MiB is refused, a check out of memory says so, and the next program checks', async (t) => {
  const huge = `#source=${deflateRawSync(Buffer.alloc(100 * 1024 * 1024, 'NOP\n')).toString('base64url')}`;
  const page = await openPage(t, `${origin}/${huge}`);
  assert.equal(await page.textContent('footer #limit'), '16 MiB');
  // The footer names the release, whose version the native programs carry too.
  const version = spawnSync(hoxenCheck, ['--version'], { encoding: 'utf8' }).stdout.replace(/^hoxen-check (.*)\n$/, '$1');
  assert.equal(await page.textContent('footer #version'), `libhoxen ${version}`);
  assert.equal(await page.textContent('#notice'),
    "The link's source is larger than 16 MiB, the most the playground takes; here is an example instead.");
  assert.equal(await readSource(page), readFileSync(join(repo, 'examples/demo.hasm'), 'utf8'));
  assert.match(await page.textContent('#counts'), /^\d+ instructions/);
  await page.waitForFunction((refused) => location.hash !== refused, huge); // the example's link replaces it

  const limit = 16 * 1024 * 1024;
  await page.setInputFiles('#open', { name: 'big.hasm', mimeType: 'text/plain', buffer: Buffer.alloc(limit + 1, 'NOP\n') });
  await page.waitForFunction(() => document.querySelector('#notice').textContent.startsWith('big.hasm'));
  assert.equal(await page.textContent('#notice'), 'big.hasm is larger than 16 MiB, the most the playground opens.');

  // A mistake on every line: 16 MiB of them take more than the module's 2 GiB.
  await afterCheck(page, () => page.setInputFiles('#open', { name: 'mistakes.hasm', mimeType: 'text/plain', buffer: Buffer.alloc(limit, 'X\n') }));
  assert.equal(await page.isHidden('#notice'), true);
  assert.equal(await page.textContent('#counts'), 'Not checked: the library could not check this source (Out of memory).');
  assert.deepEqual(await readProblems(page), []);
  assert.equal(await page.isDisabled('#download'), true);
  assert.equal(await page.$$eval('.cm-lint-marker', (markers) => markers.length), 0, 'no marks of an earlier check');
  await page.click('.cm-content');
  await page.keyboard.press('Control+End');
  await afterCheck(page, () => page.keyboard.type('X'));
  assert.equal(await page.textContent('#counts'), 'Not checked: the source is larger than 16 MiB, the most the playground checks.');
  await page.click('#share');
  await page.waitForFunction(() => document.querySelector('#share-status').textContent !== '');
  assert.equal(await page.textContent('#share-status'), 'A link holds a source of up to 16 MiB.');
  assert.equal(new URL(page.url()).hash, '', 'no link to a source the page would refuse');

  const source = 'NOP\nHALT\n';
  await replaceSource(page, source);
  assert.equal(await readPane(page, 'listing'), programsOn(source).listed.stdout.replace(/\n$/, ''));
  assert.match(await page.textContent('#counts'), /^2 instructions/);
});

test('the page and its module load in under 1 MiB compressed, and open again offline', async (t) => {
  const sizes = readdirSync(site).map((file) => [file, gzipSync(readFileSync(join(site, file)), { level: 9 }).length]);
  const total = sizes.reduce((sum, [, size]) => sum + size, 0);
  t.diagnostic(`compressed sizes: ${sizes.map(([f, s]) => `${f} ${s}`).join(', ')}; total ${total} bytes`);
  assert.ok(total < 1024 * 1024, `${total} bytes`);
  const page = await openPage(t);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.context().setOffline(true);
  await page.reload();
  await page.waitForSelector('body.ready');
  assert.match(await page.textContent('#counts'), /instructions/);
});

test('screenshot of the page on the example with warnings', async (t) => {
  const page = await openPage(t);
  await afterCheck(page, () => page.selectOption('#examples', 'mistakes the checker finds'));
  await page.hover('.hx-number >> text=0x10');
  await page.waitForSelector('.cm-tooltip-hover');
  await page.screenshot({ path: screenshotPath });
  t.diagnostic(`screenshot: ${screenshotPath}`);
});

// Not a test of speed (nothing is asserted on time): the figures for bench/.
test('timing: re-check and re-list the 65,536-word benchmark program after an edit', async (t) => {
  const dir = mkdtempSync(join(work, 'bench-'));
  const generated = spawnSync('python3', [join(repo, 'bench/gen_inputs.py'), dir], { encoding: 'utf8' });
  assert.equal(generated.status, 0, generated.stderr);
  const source = join(dir, 'compact.hasm');
  const page = await openPage(t);
  await afterCheck(page, () => page.setInputFiles('#open', source));
  assert.match(await page.textContent('#counts'), /^65536 instructions/);
  await page.click('.cm-content');
  await page.keyboard.press('Control+End');
  const steps = { check: [], list: [], show: [], total: [] };
  for (let i = 0; i < 20; ++i) {
    await afterCheck(page, () => page.keyboard.press(i % 2 === 0 ? 'Space' : 'Backspace'));
    const times = await page.$eval('#counts', (e) => ({ ...e.dataset }));
    for (const step of Object.keys(steps)) steps[step].push(Number(times[`${step}Ms`]));
  }
  const native = (args) => {
    const runs = [];
    for (let i = 0; i < 20; ++i) {
      const started = process.hrtime.bigint();
      const result = spawnSync(args[0], args.slice(1), { cwd: dir, stdio: 'ignore' });
      runs.push(Number(process.hrtime.bigint() - started) / 1e6);
      assert.ok(result.status === 0 || result.status === 1, args.join(' '));
    }
    return median(runs);
  };
  const lines = [
    `in the browser, medians of ${steps.total.length} edits: check ${median(steps.check).toFixed(1)} ms, ` +
      `list ${median(steps.list).toFixed(1)} ms, show ${median(steps.show).toFixed(1)} ms, in all ${median(steps.total).toFixed(1)} ms`,
    `native assembler + disassembler: median ${(native([join(bin, 'assembler'), 'compact.hasm', '-o', 'compact.hobj']) + native([join(bin, 'disassembler'), 'compact.hobj'])).toFixed(1)} ms`,
  ];
  lines.push(`native hoxen-check --no-source: median ${native([hoxenCheck, '--no-source', 'compact.hasm']).toFixed(1)} ms`);
  writeFileSync(benchPath, `${lines.join('\n')}\n`);
  for (const line of lines) t.diagnostic(line);
});

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
