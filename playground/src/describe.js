// What a hover (and the line under the editor) says about a token, from the
// library's records: a statement's row of the opcode table and its words as
// the listing shows them, a label's word index and line.
function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// "0003: [0x20010507] ADD %r5, %r7": the listing line of each of the
// statement's words, a value word joined to the marker word before it.
function listingLines(hoxen, statement) {
  const lines = [];
  for (let i = 0; i < statement.word_count;) {
    const next = i + 1 < statement.word_count ? statement.words[i + 1] : undefined;
    const { text, taken } = hoxen.listWord(statement.word_index + i, statement.words[i], next);
    lines.push(text);
    i += taken;
  }
  return lines;
}

function describeStatement(hoxen, assembly, statement) {
  const box = element('div', 'hover');
  const { HOXEN_STATEMENT_SET, HOXEN_STATEMENT_UNKNOWN } = hoxen.constants;
  if (statement.kind === HOXEN_STATEMENT_UNKNOWN) {
    box.append(element('div', 'hover-title', 'no mnemonic of the opcode table'));
  } else if (statement.kind === HOXEN_STATEMENT_SET) {
    box.append(element('div', 'hover-title', 'set: loads a 32-bit constant'),
      element('div', null, `${statement.word_count} words from word ${statement.word_index}`));
  } else {
    box.append(element('div', 'hover-title', statement.mnemonic),
      element('div', null, `family ${statement.family}, variant ${statement.variant}, ` +
        `category ${hoxen.categoryName(statement.category)}, mode ${hoxen.modeName(statement.mode)}`),
      element('div', null, `word ${statement.word_index}`));
  }
  if (statement.word_count > 0) box.append(element('pre', 'hover-listing', listingLines(hoxen, statement).join('\n')));
  return box;
}

function describeLabel(assembly, label, token) {
  const box = element('div', 'hover');
  const { HOXEN_TOKEN_LABEL_REFERENCE } = assembly.hoxen.constants;
  box.append(element('div', 'hover-title', `label ${label.name}`),
    element('div', null, `word ${label.word_index}, defined on line ${label.line}`));
  if (token.kind === HOXEN_TOKEN_LABEL_REFERENCE)
    box.append(element('div', null, `the operand is ${label.word_index & 0xff}, the low 8 bits of ${label.word_index}`));
  return box;
}

export function describeToken(hoxen, assembly, token) {
  const kinds = hoxen.constants;
  switch (token.kind) {
    case kinds.HOXEN_TOKEN_MNEMONIC:
    case kinds.HOXEN_TOKEN_MODE:
      return token.statement >= 0 ? describeStatement(hoxen, assembly, assembly.statement(token.statement)) : null;
    case kinds.HOXEN_TOKEN_LABEL_DEFINITION: {
      if (token.label < 0) return null;
      const own = findDefinition(assembly, token);
      const label = assembly.label(token.label);
      const box = describeLabel(assembly, label, token);
      if (own && !own.recorded) box.append(element('div', null, 'past the 256th label: the assembler ignores it'));
      else if (own && own.first !== token.label) box.append(element('div', null, `defined again: references go to line ${label.line}`));
      return box;
    }
    case kinds.HOXEN_TOKEN_LABEL_REFERENCE:
      return token.label >= 0 ? describeLabel(assembly, assembly.label(token.label), token)
        : element('div', 'hover', 'no label of this name');
    case kinds.HOXEN_TOKEN_REGISTER:
      return element('div', 'hover', `register ${token.value}`);
    case kinds.HOXEN_TOKEN_NUMBER:
      return element('div', 'hover', `number, read as ${token.value}`);
    default:
      return null;
  }
}

// The label record of the definition a token writes (token.label names the
// first definition of its name, which may be another).
function findDefinition(assembly, token) {
  for (let i = 0; i < assembly.labelCount; ++i) {
    const label = assembly.label(i);
    if (label.offset === token.offset) return label;
  }
  return null;
}
