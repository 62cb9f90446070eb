// An editor's session with hoxen-lsp, through vscode-jsonrpc: the same
// message reader and writer that VS Code's language client uses.
// HOXEN_LSP names the server binary.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const rpc = require('vscode-jsonrpc/node');

const uri = 'file:///work/loop.hasm';
const source = 'loop:   ADD %r1, 0x10\n        JMP @loop\n';

// Each wait is bounded, and whatever the test's outcome the server is
// stopped when it ends: a failed assertion fails the run at once, never
// leaving a live server that keeps node from exiting.
const TEST_OPTIONS = { timeout: 30000 };

function startServer(t) {
  const child = spawn(process.env.HOXEN_LSP, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(child.stdout), new rpc.StreamMessageWriter(child.stdin));
  t.after(() => {
    connection.dispose();
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  });
  const published = [];
  const waiting = [];
  connection.onNotification('textDocument/publishDiagnostics', (params) => {
    published.push(params);
    for (const wait of waiting.splice(0)) wait();
  });
  connection.listen();
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  // The diagnostics of a version, once published.
  async function diagnostics(version) {
    for (;;) {
      const found = published.find((p) => p.uri === uri && p.version === version);
      if (found) return found.diagnostics;
      await new Promise((resolve) => waiting.push(resolve));
    }
  }
  return { connection, diagnostics, exited };
}

test('open, hover, go to definition, fix, rename, shut down', TEST_OPTIONS, async (t) => {
  const { connection, diagnostics, exited } = startServer(t);
  const init = await connection.sendRequest('initialize', { processId: process.pid, rootUri: null, capabilities: {} });
  assert.equal(init.serverInfo.name, 'hoxen-lsp');
  assert.equal(init.capabilities.textDocumentSync.change, 2);
  connection.sendNotification('initialized', {});

  connection.sendNotification('textDocument/didOpen', {
    textDocument: { uri, languageId: 'hasm', version: 1, text: source },
  });
  const first = await diagnostics(1);
  assert.deepEqual(first.map((d) => [d.code, d.severity, d.range.start.line, d.range.start.character]),
    [['not-a-number', 2, 0, 17]]);

  const hover = await connection.sendRequest('textDocument/hover', {
    textDocument: { uri }, position: { line: 0, character: 9 },
  });
  assert.match(hover.contents.value, /\[0x20010100\] ADD %r1, %r0/);

  const definition = await connection.sendRequest('textDocument/definition', {
    textDocument: { uri }, position: { line: 1, character: 14 },
  });
  assert.deepEqual(definition, [{ uri, range: { start: { line: 0, character: 0 }, end: { line: 0, character: 4 } } }]);

  const actions = await connection.sendRequest('textDocument/codeAction', {
    textDocument: { uri },
    range: { start: { line: 0, character: 17 }, end: { line: 0, character: 21 } },
    context: { diagnostics: first },
  });
  const fix = actions.find((a) => a.isPreferred);
  assert.equal(fix.title, "Replace '0x10' with '16'");
  const [edit] = fix.edit.changes[uri];
  connection.sendNotification('textDocument/didChange', {
    textDocument: { uri, version: 2 }, contentChanges: [{ range: edit.range, text: edit.newText }],
  });
  assert.deepEqual(await diagnostics(2), []);

  const rename = await connection.sendRequest('textDocument/rename', {
    textDocument: { uri }, position: { line: 0, character: 1 }, newName: 'again',
  });
  assert.equal(rename.changes[uri].length, 2);
  await assert.rejects(connection.sendRequest('textDocument/rename', {
    textDocument: { uri }, position: { line: 0, character: 1 }, newName: 'not a name',
  }), (error) => error.code === -32803);

  await assert.rejects(connection.sendRequest('no/such/method', {}), (error) => error.code === rpc.ErrorCodes.MethodNotFound);

  assert.equal(await connection.sendRequest('shutdown'), null);
  connection.sendNotification('exit');
  assert.equal(await exited, 0);
});

test('the server ends once the process initialize names is gone', TEST_OPTIONS, async (t) => {
  const editor = spawn('sleep', ['60'], { stdio: 'ignore' });
  t.after(() => editor.kill('SIGKILL'));
  const { connection, exited } = startServer(t);
  const init = await connection.sendRequest('initialize', { processId: editor.pid, rootUri: null, capabilities: {} });
  assert.equal(init.serverInfo.name, 'hoxen-lsp');
  // Written before the editor goes: the server may end before a later write.
  await connection.sendNotification('initialized', {});
  editor.kill('SIGKILL');
  // Its input stays open: only the watch of the process ends it.
  assert.equal(await exited, 1);
});
