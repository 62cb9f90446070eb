// Loads the packaged VS Code extension as VS Code does: the file its
// package.json names as main, taken from the built .vsix, with a stand-in
// for the editor's `vscode` module. Activating it must start the server
// through the language client bundled in the .vsix, and the server must
// answer initialize; deactivating it must shut the server down.
// Usage: HOXEN_VSIX=path/to.vsix HOXEN_LSP=path/to/hoxen-lsp node --test vsix.test.js
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const Module = require('node:module');
const os = require('node:os');
const path = require('node:path');

const VSIX = process.env.HOXEN_VSIX;
const SERVER = process.env.HOXEN_LSP;

// The .vsix is a zip archive; its files lie under extension/.
function unpack(vsix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hoxen-vsix-'));
  childProcess.execFileSync('python3', ['-c', 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])',
    vsix, dir]);
  return { dir, extension: path.join(dir, 'extension') };
}

// What the extension and its language client ask of the editor, recorded
// where the test looks at it; anything else is a no-op that returns a
// disposable.
function standIn(settings) {
  const seen = { errors: [], registered: [], output: [] };
  const disposable = () => ({ dispose() {} });
  const event = () => () => disposable();
  class EventEmitter {
    constructor() { this.listeners = []; this.event = (listener) => { this.listeners.push(listener); return disposable(); }; }
    fire(value) { for (const listener of this.listeners) listener(value); }
    dispose() { this.listeners = []; }
  }
  class Disposable {
    constructor(callback) { this.callback = callback; }
    static from(...items) { return new Disposable(() => items.forEach((item) => item.dispose())); }
    dispose() { if (this.callback) this.callback(); this.callback = undefined; }
  }
  const channel = (name) => ({
    name, append: (text) => seen.output.push(text), appendLine: (text) => seen.output.push(text + '\n'),
    replace() {}, clear() {}, show() {}, hide() {}, dispose() {},
    trace() {}, debug() {}, info() {}, warn() {}, error: (text) => seen.output.push(String(text) + '\n'),
    onDidChangeLogLevel: event(), logLevel: 2,
  });
  // Any name the extension or the client may touch that the test does not
  // need: a constructible no-op, so classes that extend it still load.
  const anything = () => new Proxy(function standInValue() {}, {
    get(target, key) {
      if (key === 'then' || typeof key === 'symbol') return undefined;
      if (key === 'prototype') return target.prototype;
      return anything();
    },
    apply: () => disposable(),
    construct: () => ({}),
  });
  const namespace = (members) => new Proxy(members, {
    get(target, key) {
      if (key in target || typeof key === 'symbol' || key === 'then') return target[key];
      return anything();
    },
  });
  const languages = namespace({});
  for (const provider of ['Hover', 'Definition', 'Reference', 'DocumentHighlight', 'Rename', 'DocumentSymbol',
    'CompletionItem', 'InlayHints', 'CodeActions', 'DocumentSemanticTokens']) {
    languages[`register${provider}Provider`] = () => { seen.registered.push(provider); return disposable(); };
  }
  languages.match = () => 10;
  languages.createDiagnosticCollection = (name) => ({
    name, set() {}, delete() {}, clear() {}, forEach() {}, get: () => [], has: () => false, dispose() {},
  });
  // The client builds each code action kind the server names from these.
  class CodeActionKind {
    constructor(value) { this.value = value; }
    append(part) { return new CodeActionKind(this.value ? `${this.value}.${part}` : part); }
    contains(other) { return this.value === '' || other.value === this.value || other.value.startsWith(`${this.value}.`); }
    intersects(other) { return this.contains(other) || other.contains(this); }
  }
  for (const [name, value] of [['Empty', ''], ['QuickFix', 'quickfix'], ['Refactor', 'refactor'],
    ['RefactorExtract', 'refactor.extract'], ['RefactorInline', 'refactor.inline'], ['RefactorRewrite', 'refactor.rewrite'],
    ['Source', 'source'], ['SourceOrganizeImports', 'source.organizeImports'], ['SourceFixAll', 'source.fixAll'],
    ['Notebook', 'notebook']]) {
    CodeActionKind[name] = new CodeActionKind(value);
  }
  const vscode = namespace({
    version: '1.82.0',
    CodeActionKind,
    env: namespace({ appName: 'Visual Studio Code', language: 'en', machineId: 'test', sessionId: 'test' }),
    Disposable,
    EventEmitter,
    workspace: namespace({
      getConfiguration: (section) => ({
        get: (key, fallback) => { const value = settings[`${section}.${key}`]; return value === undefined ? fallback : value; },
        has: (key) => `${section}.${key}` in settings,
      }),
      onDidChangeConfiguration: event(),
      onDidOpenTextDocument: event(),
      onDidChangeTextDocument: event(),
      onDidCloseTextDocument: event(),
      onDidSaveTextDocument: event(),
      onWillSaveTextDocument: event(),
      onDidChangeWorkspaceFolders: event(),
      onDidOpenNotebookDocument: event(),
      onDidChangeNotebookDocument: event(),
      onDidSaveNotebookDocument: event(),
      onDidCloseNotebookDocument: event(),
      textDocuments: [],
      notebookDocuments: [],
      workspaceFolders: undefined,
    }),
    window: namespace({
      createOutputChannel: channel,
      showErrorMessage: (text) => { seen.errors.push(text); return Promise.resolve(undefined); },
      showWarningMessage: () => Promise.resolve(undefined),
      showInformationMessage: () => Promise.resolve(undefined),
      onDidChangeActiveTextEditor: event(),
      onDidChangeVisibleTextEditors: event(),
      visibleTextEditors: [],
      tabGroups: { all: [], onDidChangeTabs: event() },
    }),
    languages,
  });
  return { vscode, seen };
}

// The JSON-RPC messages in the bytes written to a server's input.
function messagesIn(bytes) {
  const messages = [];
  let rest = Buffer.concat(bytes);
  for (;;) {
    const headerEnd = rest.indexOf('\r\n\r\n');
    const length = headerEnd < 0 ? null : /Content-Length: (\d+)/i.exec(rest.subarray(0, headerEnd).toString());
    if (!length || rest.length < headerEnd + 4 + Number(length[1])) return messages;
    const body = rest.subarray(headerEnd + 4, headerEnd + 4 + Number(length[1]));
    messages.push(JSON.parse(body.toString()));
    rest = rest.subarray(headerEnd + 4 + body.length);
  }
}

// The module the .vsix names as main, loaded with the stand-in for `vscode`.
function loadExtension(extension, vscode) {
  const manifest = JSON.parse(fs.readFileSync(path.join(extension, 'package.json'), 'utf8'));
  const main = path.join(extension, manifest.main);
  const load = Module._load;
  Module._load = function loadWithStandIn(request, ...rest) {
    return request === 'vscode' ? vscode : load.call(this, request, ...rest);
  };
  try {
    return require(main);
  } finally {
    Module._load = load;
  }
}

test('the packaged extension starts hoxen-lsp and the server answers initialize', async (t) => {
  assert.ok(VSIX && fs.existsSync(VSIX), `HOXEN_VSIX names no file: ${VSIX}`);
  assert.ok(SERVER && fs.existsSync(SERVER), `HOXEN_LSP names no file: ${SERVER}`);
  const { dir, extension } = unpack(VSIX);
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  // The extension carries the release's version, the server's, in both of
  // its manifests, whatever the sources' package.json says.
  const release = childProcess.execFileSync(SERVER, ['--version'], { encoding: 'utf8' }).replace(/^hoxen-lsp (.*)\n$/, '$1');
  assert.equal(JSON.parse(fs.readFileSync(path.join(extension, 'package.json'), 'utf8')).version, release);
  const identity = fs.readFileSync(path.join(dir, 'extension.vsixmanifest'), 'utf8').match(/<Identity [^>]*\bVersion="([^"]*)"/);
  assert.equal(identity?.[1], release);
  // Only the bundle: the .vsix ships no node_modules to fall back on.
  assert.ok(!fs.existsSync(path.join(extension, 'node_modules')), 'the .vsix holds node_modules');

  const spawned = [];
  const spawn = childProcess.spawn;
  childProcess.spawn = function recordSpawn(command, args, options) {
    const child = spawn.call(this, command, args, options);
    const written = [];
    const write = child.stdin.write;
    child.stdin.write = function recordWrite(chunk, ...rest) {
      written.push(Buffer.from(chunk));
      return write.call(this, chunk, ...rest);
    };
    spawned.push({ command, args, child, written });
    return child;
  };
  t.after(() => { childProcess.spawn = spawn; });

  const { vscode, seen } = standIn({ 'hoxen.server.path': SERVER, 'hoxen.server.log': true, 'hoxen.diagnostics.limit': 25 });
  const client = loadExtension(extension, vscode);
  const context = { subscriptions: [], extensionPath: extension, extensionUri: undefined };
  await client.activate(context);
  assert.deepEqual(seen.errors, [], seen.output.join(''));
  assert.equal(spawned.length, 1);
  assert.equal(spawned[0].command, SERVER);
  assert.deepEqual(spawned[0].args, ['--log', '--stdio']);
  // The server is told the limit on diagnostics when it starts.
  const initialize = messagesIn(spawned[0].written).find((message) => message.method === 'initialize');
  assert.deepEqual(initialize.params.initializationOptions, { diagnostics: { limit: 25 } });
  // The client registers a provider for each capability initialize answered.
  for (const provider of ['Hover', 'Definition', 'Reference', 'Rename', 'CompletionItem', 'CodeActions'])
    assert.ok(seen.registered.includes(provider), `no ${provider} provider: ${seen.registered}`);

  const exited = new Promise((resolve) => spawned[0].child.on('exit', (code) => resolve(code)));
  await client.deactivate();
  assert.equal(await exited, 0);
});

// A setting that names a program to start must not come from a workspace's
// own settings, or opening a folder could run any program: each is
// machine-overridable. A setting names one when its name ends in path or
// command, or its description calls it a program.
test('every setting that names a program is machine-overridable', () => {
  const { dir, extension } = unpack(VSIX);
  try {
    const manifest = JSON.parse(fs.readFileSync(path.join(extension, 'package.json'), 'utf8'));
    const settings = Object.entries(manifest.contributes.configuration.properties);
    const programs = settings.filter(([name, setting]) => /\.(path|command)$/i.test(name) ||
      /\bprogram\b/i.test(setting.markdownDescription || setting.description || ''));
    assert.ok(programs.some(([name]) => name === 'hoxen.server.path'), programs.map(([name]) => name).join());
    for (const [name, setting] of programs) assert.equal(setting.scope, 'machine-overridable', name);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
