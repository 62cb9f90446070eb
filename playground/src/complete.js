// Completion from the library's tables and records: the opcode table's
// mnemonics where a statement starts, and the program's labels after "@".
import { autocompletion, completionKeymap } from '@codemirror/autocomplete';

// The mnemonic options, once: each row's name with its family, variant and category.
function mnemonicOptions(hoxen) {
  return hoxen.mnemonics().map((row) => ({
    label: row.name,
    type: 'keyword',
    detail: `${row.family}.${row.variant} ${hoxen.categoryName(row.category)}`,
    info: row.listable ? undefined : 'the disassembler lists its word as an unmatched word',
  }));
}

function labelOptions(assembly) {
  const names = new Set();
  for (let i = 0; i < assembly.labelCount; ++i) {
    const label = assembly.label(i);
    if (label.recorded && label.first === i) names.add(label.name);
  }
  return [...names].map((name) => ({ label: `@${name}`, type: 'variable' }));
}

// assemblyOf(state): the last assembly of the editor's text, or null.
export function completion(hoxen, assemblyOf) {
  const mnemonics = mnemonicOptions(hoxen);
  const source = (context) => {
    const reference = context.matchBefore(/@[^\s,;:@]*/);
    if (reference) {
      const assembly = assemblyOf(context.state);
      return assembly && { from: reference.from, options: labelOptions(assembly), validFor: /^@[^\s,;:@]*$/ };
    }
    const word = context.matchBefore(/[A-Za-z_][A-Za-z0-9_]*/);
    if (!word && !context.explicit) return null;
    const from = word ? word.from : context.pos;
    const line = context.state.doc.lineAt(from);
    // A statement starts the line, or follows its label definition.
    if (!/^\s*([^\s;:]+:\s*)?$/.test(line.text.slice(0, from - line.from))) return null;
    return { from, options: mnemonics, validFor: /^[A-Za-z0-9_]*$/ };
  };
  return [autocompletion({ override: [source], activateOnTyping: true }), completionKeymap];
}
