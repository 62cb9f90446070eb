// The problem matcher of editors/github against hoxen-check's real
// --format=gcc output: every error and warning line of the JSON report is
// matched with its file, line, column, severity, message and code, in a path
// with blanks and colons too; a note line, which CI annotations have no
// kind for, is not. The VS Code extension contributes the same pattern.
'use strict';
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const [checker, matcherFile] = [process.env.HOXEN_CHECK, process.env.HOXEN_PROBLEM_MATCHER];

test('the pattern reads each error and warning line as the JSON report has it', () => {
  const { problemMatcher } = JSON.parse(fs.readFileSync(matcherFile, 'utf8'));
  assert.equal(problemMatcher.length, 1);
  const [{ owner, pattern }] = problemMatcher;
  assert.equal(owner, 'hoxen-check');
  assert.equal(pattern.length, 1);
  const [fields] = pattern;
  const regexp = new RegExp(fields.regexp);

  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'hoxen-matcher-'));
  try {
    const files = { 'a b:c.hasm': 'Loop: NOP\nJMP @loop\nADD %r1, 0x10, [x]\nx: NOP\n  x: NOP\n', 'plain.hasm': 'FOO\n' };
    for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(folder, name), text);
    const run = (format) => spawnSync(checker, [`--format=${format}`, ...Object.keys(files)], { cwd: folder, encoding: 'utf8' });
    const gcc = run('gcc');
    assert.equal(gcc.status, 1);
    const lines = gcc.stdout.trimEnd().split('\n');
    const report = JSON.parse(run('json').stdout).diagnostics;
    const found = lines.map((line) => regexp.exec(line)).filter((match) => match !== null).map((match) => ({
      path: match[fields.file], line: Number(match[fields.line]), column: Number(match[fields.column]),
      severity: match[fields.severity], message: match[fields.message], code: match[fields.code],
    }));
    const expected = report.filter((d) => d.severity !== 'note').map(({ path: file, line, column, severity, message, code }) =>
      ({ path: file, line, column, severity, message, code }));
    assert.deepEqual(found, expected);
    assert.ok(lines.some((line) => line.includes(': note: ')), 'the output holds notes, which stay unmatched');
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

test('the VS Code extension\'s problem matcher reads the lines the same way', () => {
  const ci = JSON.parse(fs.readFileSync(matcherFile, 'utf8')).problemMatcher[0];
  const extension = JSON.parse(fs.readFileSync(path.join(path.dirname(matcherFile), '..', 'vscode', 'package.json'), 'utf8'));
  const [vscode] = extension.contributes.problemMatchers;
  assert.equal(vscode.name, 'hoxen-check');
  assert.equal(vscode.owner, ci.owner);
  assert.deepEqual(vscode.pattern, ci.pattern[0]);
});
