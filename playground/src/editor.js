// The source editor: CodeMirror with the library's tokens as highlighting,
// its diagnostics as underlines and its records behind every hover. The page
// hands in each new Assembly through setAssembly (null when a check failed);
// nothing here reads the source on its own.
import { EditorState, StateEffect, StateField, RangeSetBuilder } from '@codemirror/state';
import {
  EditorView, Decoration, ViewPlugin, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter,
  highlightSpecialChars, drawSelection, hoverTooltip,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, isolateHistory } from '@codemirror/commands';
import { searchKeymap, highlightSelectionMatches } from '@codemirror/search';
import { lintGutter, lintKeymap, setDiagnostics } from '@codemirror/lint';
import { autocompletion, completionKeymap } from '@codemirror/autocomplete';
import { renderMarkdown } from './markdown.js';

// The assembly the highlighting and hovers read: replaced after each check.
const assemblyEffect = StateEffect.define();
const assemblyField = StateField.define({
  create: () => null,
  update: (value, transaction) => {
    for (const effect of transaction.effects) if (effect.is(assemblyEffect)) return effect.value;
    return transaction.docChanged ? null : value;
  },
});

function tokenClasses(constants) {
  const marks = new Map();
  const kinds = {
    HOXEN_TOKEN_MNEMONIC: 'mnemonic', HOXEN_TOKEN_MODE: 'mode', HOXEN_TOKEN_REGISTER: 'register',
    HOXEN_TOKEN_NUMBER: 'number', HOXEN_TOKEN_LABEL_DEFINITION: 'label-definition',
    HOXEN_TOKEN_LABEL_REFERENCE: 'label-reference', HOXEN_TOKEN_COMMENT: 'comment', HOXEN_TOKEN_IGNORED: 'ignored',
  };
  for (const [constant, name] of Object.entries(kinds))
    marks.set(constants[constant], Decoration.mark({ class: `hx-${name}` }));
  return marks;
}

// Marks the tokens in view; between an edit and the next check the old marks
// move with the text.
function highlighter(marks) {
  function build(view) {
    const assembly = view.state.field(assemblyField);
    const builder = new RangeSetBuilder();
    if (assembly === null) return null;
    const source = assembly.source;
    for (const { from, to } of view.visibleRanges) {
      const end = source.toByte(to);
      for (let i = assembly.firstTokenEndingAfter(source.toByte(from)); i < assembly.tokenCount; ++i) {
        const token = assembly.token(i);
        if (token.offset >= end) break;
        const mark = marks.get(token.kind);
        if (mark && token.end_offset > token.offset)
          builder.add(source.toChar(token.offset), source.toChar(token.end_offset), mark);
      }
    }
    return builder.finish();
  }
  return ViewPlugin.fromClass(class {
    constructor(view) { this.decorations = build(view) ?? Decoration.none; }
    update(update) {
      const rebuilt = update.viewportChanged || update.transactions.some((t) => t.effects.some((e) => e.is(assemblyEffect)));
      if (rebuilt && update.state.field(assemblyField) !== null) this.decorations = build(update.view);
      else if (update.docChanged) this.decorations = this.decorations.map(update.changes);
    }
  }, { decorations: (plugin) => plugin.decorations });
}

const LINT_SEVERITY = { error: 'error', warning: 'warning', note: 'info' };

// The editor holds the diagnostics around the text in view, this many
// characters either side, and takes the next ones when the view leaves them:
// a program can have tens of thousands.
const DIAGNOSTIC_MARGIN = 100000;

// A change of the editor for each of the library's edits.
function changesOf(source, edits) {
  return edits.map((edit) => ({ from: source.toChar(edit.offset), to: source.toChar(edit.end_offset), insert: edit.text }));
}

// The library's code actions of one diagnostic, and a move to its related
// place; asked for only when the editor shows them (a program can have tens
// of thousands of diagnostics), of the check they came from while it lives.
function actionsOf(assembly, d) {
  const source = assembly.source;
  const found = assembly.handle === 0 ? [] : assembly.actions(d.offset, d.end_offset)
    .filter((action) => action.diagnostic === d.index)
    .map((action) => ({ name: action.title, apply: (view) => view.dispatch({ changes: changesOf(source, action.edits) }) }));
  if (d.has_related) {
    const at = source.toChar(d.related_offset);
    found.push({
      name: `Go to line ${d.related_line}`,
      apply: (view) => view.dispatch({ selection: { anchor: at }, scrollIntoView: true }),
    });
  }
  return found;
}

// The editor's form of the library's diagnostics, each with its code linked
// to the code's explanation and the library's code actions for it.
function editorDiagnostics(assembly, explain, from, to) {
  const source = assembly.source;
  return assembly.diagnosticsBetween(source.toByte(from), to === Infinity ? Infinity : source.toByte(to)).map((d) => {
    let actions;
    return {
      from: source.toChar(d.offset),
      to: source.toChar(d.end_offset),
      severity: LINT_SEVERITY[d.severityName],
      message: `${d.message} [${d.code}]`,
      renderMessage: () => explain.render(d),
      get actions() { return (actions ??= actionsOf(assembly, d)); },
    };
  });
}

// CodeMirror's icon types by the library's completion kinds.
const COMPLETION_TYPES = ['function', 'keyword', 'enum', 'constant', 'variable'];

// Completion is the library's: what the text before the cursor allows. A
// text changed since the last check is checked for it first.
function completion(hoxen, assemblyOf) {
  const source = (context) => {
    const checked = assemblyOf(context.state);
    let assembly = checked;
    try {
      assembly ??= hoxen.check(context.state.doc.toString(), 'program.hasm');
    } catch {
      return null; // the page tells of a check that fails
    }
    try {
      const items = assembly.complete(assembly.source.toByte(context.pos));
      if (items.length === 0) return null;
      const from = assembly.source.toChar(items[0].edit.offset);
      // A word not yet begun is completed only when asked, or after the @ of a label.
      if (from === context.pos && !context.explicit && items[0].kind !== hoxen.constants.HOXEN_COMPLETION_LABEL) return null;
      return {
        from,
        to: assembly.source.toChar(items[0].edit.end_offset),
        options: items.map((item) => ({
          label: item.label,
          type: COMPLETION_TYPES[item.kind],
          detail: item.detail,
          info: () => renderMarkdown(item.documentation),
        })),
      };
    } finally {
      if (checked === null) assembly.free();
    }
  };
  return [autocompletion({ override: [source], activateOnTyping: true }), completionKeymap];
}

export function createEditor({ parent, hoxen, explain, onChange, onCursor }) {
  const marks = tokenClasses(hoxen.constants);
  const [completer, completionKeys] = completion(hoxen, (state) => state.field(assemblyField));
  let shown = { from: 0, to: 0 }; // the characters whose diagnostics the editor holds
  function showDiagnostics(view, assembly, effects = []) {
    const { from, to } = view.viewport;
    const length = view.state.doc.length;
    shown = { from: Math.max(0, from - DIAGNOSTIC_MARGIN), to: to + DIAGNOSTIC_MARGIN >= length ? Infinity : to + DIAGNOSTIC_MARGIN };
    const diagnostics = assembly === null ? [] : editorDiagnostics(assembly, explain, shown.from, shown.to);
    view.dispatch(setDiagnostics(view.state, diagnostics), { effects });
  }
  // Moves the window of diagnostics when the view nears one of its ends.
  const follower = ViewPlugin.fromClass(class {
    update(update) {
      const assembly = update.state.field(assemblyField);
      if (!update.viewportChanged || assembly === null) return;
      const { from, to } = update.view.viewport;
      const nearStart = shown.from > 0 && from < shown.from + DIAGNOSTIC_MARGIN / 2;
      const nearEnd = shown.to !== Infinity && to > shown.to - DIAGNOSTIC_MARGIN / 2;
      if (nearStart || nearEnd) queueMicrotask(() => showDiagnostics(update.view, assembly));
    }
  });
  const hover = hoverTooltip((view, pos, side) => {
    const assembly = view.state.field(assemblyField);
    if (assembly === null) return null;
    const found = assembly.hover(assembly.source.toByte(side < 0 ? Math.max(pos - 1, 0) : pos));
    if (!found) return null;
    return {
      pos: assembly.source.toChar(found.offset),
      end: assembly.source.toChar(found.end_offset),
      above: true,
      create: () => ({ dom: renderMarkdown(found.markdown) }),
    };
  });
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: '',
      extensions: [
        // Only a line feed ends a line, as for the assembler: a carriage
        // return stays in the text the library reads.
        EditorState.lineSeparator.of('\n'),
        lineNumbers(), highlightActiveLineGutter(), highlightSpecialChars(), history(), drawSelection(),
        highlightActiveLine(), highlightSelectionMatches(), lintGutter(),
        keymap.of([...completionKeys, ...defaultKeymap, ...historyKeymap, ...searchKeymap, ...lintKeymap]),
        completer,
        assemblyField, highlighter(marks), hover, follower,
        EditorView.contentAttributes.of({ 'aria-label': 'Assembly source', spellcheck: 'false' }),
        EditorView.updateListener.of((update) => {
          if (update.docChanged) onChange();
          if (update.selectionSet || update.transactions.some((t) => t.effects.some((e) => e.is(assemblyEffect))))
            onCursor(update.state.field(assemblyField), update.state.selection.main.head);
        }),
      ],
    }),
  });
  return {
    view,
    setText(text) { view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } }); },
    // One change of its own in the history, which one undo takes back.
    applyChange(change) { view.dispatch({ changes: change, scrollIntoView: true, annotations: isolateHistory.of('full') }); },
    text: () => view.state.doc.toString(),
    setAssembly(assembly) { showDiagnostics(view, assembly, [assemblyEffect.of(assembly)]); },
  };
}
