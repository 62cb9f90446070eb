// Tokenises .hasm text with the TextMate grammar of the VS Code extension, as
// an editor would, and checks the scope of every kind of token: on tricky
// lines one by one, and on every token of every example program.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vsctm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const ROOT = path.resolve(__dirname, '..', '..');
const GRAMMAR_PATH = path.join(ROOT, 'editors', 'vscode', 'syntaxes', 'hasm.tmLanguage.json');
const EXAMPLES = path.join(ROOT, 'examples');

const SCOPE = {
  comment: 'comment.line.semicolon.hasm',
  label: 'entity.name.label.hasm',
  colon: 'punctuation.separator.label.hasm',
  reference: 'variable.other.label.hasm',
  register: 'variable.language.register.hasm',
  set: 'keyword.other.directive.set.hasm',
  mnemonic: 'keyword.other.mnemonic.hasm',
  dot: 'punctuation.separator.mode.hasm',
  mode: 'storage.modifier.mode.hasm',
  number: 'constant.numeric.decimal.hasm',
};
const ALL_SCOPES = Object.values(SCOPE);

async function loadGrammar() {
  const wasm = fs.readFileSync(path.join(path.dirname(require.resolve('vscode-oniguruma')), 'onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName) => {
      if (scopeName !== 'source.hasm') return null;
      return vsctm.parseRawGrammar(fs.readFileSync(GRAMMAR_PATH, 'utf8'), GRAMMAR_PATH);
    },
  });
  return registry.loadGrammar('source.hasm');
}

const grammarReady = loadGrammar();

// The scopes of every character of each line, lines tokenised in order.
async function scopesOfLines(text) {
  const grammar = await grammarReady;
  let state = vsctm.INITIAL;
  return text.split('\n').map((line) => {
    const result = grammar.tokenizeLine(line, state);
    state = result.ruleStack;
    const perChar = [];
    for (const token of result.tokens)
      for (let i = token.startIndex; i < Math.min(token.endIndex, line.length); ++i) perChar[i] = token.scopes;
    return { line, perChar };
  });
}

// The scope among ours that the grammar gives to characters [start, end), or
// null when it gives none; 'mixed' when they differ.
function ourScope(perChar, start, end) {
  let found;
  for (let i = start; i < end; ++i) {
    const own = (perChar[i] || []).filter((scope) => ALL_SCOPES.includes(scope));
    const innermost = own.length === 0 ? null : own[own.length - 1];
    if (found === undefined) found = innermost;
    else if (found !== innermost) return 'mixed';
  }
  return found === undefined ? null : found;
}

// Tokens of one line as the assembler reads it, with the scope each should
// get: comment, label definition, statement word and operands.
function expectedTokens(line) {
  const expected = [];
  let body = line;
  const semicolon = line.indexOf(';');
  if (semicolon >= 0) {
    expected.push([semicolon, line.length, SCOPE.comment]);
    body = line.slice(0, semicolon);
  }
  let at = body.search(/[^ \t]/);
  if (at < 0) return expected;
  const colon = body.indexOf(':', at);
  if (colon > at && !/[ \t]/.test(body.slice(at, colon))) {
    expected.push([at, colon, SCOPE.label], [colon, colon + 1, SCOPE.colon]);
    at = colon + 1;
  }
  const words = [];
  const splitter = /[^ \t,\r]+/g;
  splitter.lastIndex = at;
  for (let m; (m = splitter.exec(body)) !== null;) words.push([m.index, m.index + m[0].length, m[0]]);
  words.slice(0, 3).forEach(([start, end, word], index) => {
    if (index === 0) {
      const dot = word.indexOf('.', 1);
      const name = dot < 0 ? word : word.slice(0, dot);
      const scope = /^\.?set$/i.test(name) ? SCOPE.set : SCOPE.mnemonic;
      expected.push([start, start + name.length, scope]);
      if (dot >= 0 && /^(user|kernel|system)$/i.test(word.slice(dot + 1)))
        expected.push([start + dot, start + dot + 1, SCOPE.dot], [start + dot + 1, end, SCOPE.mode]);
    } else if (word.startsWith('@')) expected.push([start, end, SCOPE.reference]);
    else if (/^%[rh]/i.test(word)) expected.push([start, end, SCOPE.register]);
    else expected.push([start, end, SCOPE.number]);
  });
  return expected;
}

function checkLine({ line, perChar }, expected, where) {
  for (const [start, end, scope] of expected)
    assert.equal(ourScope(perChar, start, end), scope, `${where}: '${line.slice(start, end)}' in '${line}'`);
}

test('every token of every example program has the scope of its kind', async () => {
  const names = fs.readdirSync(EXAMPLES).filter((name) => name.endsWith('.hasm'));
  assert.ok(names.length >= 4, 'the example programs are there');
  const seen = new Set();
  for (const name of names) {
    const lines = await scopesOfLines(fs.readFileSync(path.join(EXAMPLES, name), 'utf8'));
    lines.forEach((tokenised, index) => {
      const expected = expectedTokens(tokenised.line);
      for (const [, , scope] of expected) seen.add(scope);
      checkLine(tokenised, expected, `${name}:${index + 1}`);
    });
  }
  assert.deepEqual([...seen].sort(), [...ALL_SCOPES].sort(), 'the examples hold every kind of token');
});

// [line, [text, expected scope or null for none]...]; each text is looked
// up from where the previous one ended.
const CASES = [
  ['ADD %r5, %r7', ['ADD', SCOPE.mnemonic], ['%r5', SCOPE.register], ['%r7', SCOPE.register]],
  ['add.kernel %r5 %r7', ['add', SCOPE.mnemonic], ['.', SCOPE.dot], ['kernel', SCOPE.mode]],
  ['Msg_Recv_Wait.SYSTEM %H3', ['Msg_Recv_Wait', SCOPE.mnemonic], ['SYSTEM', SCOPE.mode], ['%H3', SCOPE.register]],
  ['NOP.user', ['NOP', SCOPE.mnemonic], ['user', SCOPE.mode]],
  ['NOP.reserved', ['NOP', SCOPE.mnemonic], ['reserved', null]],
  ['NOP.kernel.x', ['NOP', SCOPE.mnemonic], ['kernel', null]],
  ['ADD_F 1, -1', ['ADD_F', SCOPE.mnemonic], ['1', SCOPE.number], ['-1', SCOPE.number]],
  ['ADDX %r1', ['ADDX', null]],
  ['LDI %r1, 5', ['LDI', null]],
  ['.ADD %r1', ['.ADD', null]],
  ['set %r3, 42', ['set', SCOPE.set], ['%r3', SCOPE.register], ['42', SCOPE.number]],
  ['SET %r3, 42', ['SET', SCOPE.set]],
  ['.set %r3, -7', ['.set', SCOPE.set], ['-7', SCOPE.number]],
  ['set.kernel %r3, 1', ['set', SCOPE.set], ['.', SCOPE.dot], ['kernel', SCOPE.mode]],
  ['.set.kernel %r3, 1', ['.set', null]],
  ['settle %r3', ['settle', null]],
  ['loop:   JMP @loop', ['loop', SCOPE.label], [':', SCOPE.colon], ['JMP', SCOPE.mnemonic], ['@loop', SCOPE.reference]],
  ['start:NOP', ['start', SCOPE.label], ['NOP', SCOPE.mnemonic]],
  ['NOP:', ['NOP', SCOPE.label]],
  ['  loop: ; just a label', ['loop', SCOPE.label], ['; just a label', SCOPE.comment]],
  ['BEQ %r1, @Done_2', ['@Done_2', SCOPE.reference]],
  ['; LOOP 1 %r2 @x set', ['; LOOP 1 %r2 @x set', SCOPE.comment]],
  ['HALT ; stop here', ['HALT', SCOPE.mnemonic], ['; stop here', SCOPE.comment]],
  ['JMP 0x10', ['0x10', null]],
];

test('tokens on their own lines', async () => {
  for (const [line, ...parts] of CASES) {
    const [tokenised] = await scopesOfLines(line);
    let from = 0;
    for (const [text, scope] of parts) {
      const start = line.indexOf(text, from);
      assert.ok(start >= 0, `'${text}' in '${line}'`);
      from = start + text.length;
      assert.equal(ourScope(tokenised.perChar, start, from), scope, `'${text}' in '${line}'`);
    }
  }
});
