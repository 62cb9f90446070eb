// The language client: starts hoxen-lsp (from the hoxen.server.path setting,
// or from the PATH) for .hasm documents and restarts it when the setting
// changes. Everything the editor shows comes from the server.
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

async function start() {
  const options = serverOptions();
  client = new LanguageClient('hoxen', 'HoxenOS Assembly', options, {
    documentSelector: [{ language: 'hasm' }],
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
    }
  }));
  await start();
}

function deactivate() {
  return stop();
}

module.exports = { activate, deactivate };
