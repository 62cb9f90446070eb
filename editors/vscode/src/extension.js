// The language client: starts hoxen-lsp (from the hoxen.server.path setting,
// or from the PATH) for .hasm documents and the .hoxen-check settings files,
// and restarts it when the setting changes; hoxen.diagnostics.limit goes to
// the server at its start and at each change. Everything the editor shows
// comes from the server.
'use strict';
const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

let client;

function serverOptions() {
  const settings = vscode.workspace.getConfiguration('hoxen');
  const command = settings.get('server.path', '').trim() || 'hoxen-lsp';
  const args = settings.get('server.log', false) ? ['--log'] : [];
  return { command, args, transport: TransportKind.stdio };
}

// The server's own settings, as initializationOptions and
// workspace/didChangeConfiguration's "hoxen" section carry them.
function serverSettings() {
  const settings = vscode.workspace.getConfiguration('hoxen');
  return { diagnostics: { limit: settings.get('diagnostics.limit', 1000) } };
}

async function start() {
  const options = serverOptions();
  client = new LanguageClient('hoxen', 'HoxenOS Assembly', options, {
    documentSelector: [{ language: 'hasm' }, { scheme: 'file', pattern: '**/.hoxen-check' }],
    initializationOptions: serverSettings(),
  });
  try {
    await client.start();
  } catch (error) {
    client = undefined;
    vscode.window.showErrorMessage(
      `Could not start ${options.command}: ${error.message}. Install hoxen-lsp or set hoxen.server.path.`);
  }
}

async function stop() {
  if (client) {
    const running = client;
    client = undefined;
    await running.stop();
  }
}

async function activate(context) {
  context.subscriptions.push(vscode.workspace.onDidChangeConfiguration(async (event) => {
    if (event.affectsConfiguration('hoxen.server')) {
      await stop();
      await start();
    } else if (event.affectsConfiguration('hoxen.diagnostics') && client) {
      await client.sendNotification('workspace/didChangeConfiguration', { settings: { hoxen: serverSettings() } });
    }
  }));
  await start();
}

function deactivate() {
  return stop();
}

module.exports = { activate, deactivate };
