// The playground page: every edit is checked and assembled by the library,
// and the page renders what it returns: diagnostics, highlighting, hovers,
// the listing of the object file, the object file in hex and the counts.
import { loadHoxen, utf8Length } from './hoxen.js';
import { createEditor } from './editor.js';
import { TextPane, textLines, hexLines } from './views.js';
import { encodeSource, decodeSource } from './share.js';
import { SOURCE_LIMIT, SOURCE_LIMIT_TEXT } from './limits.js';
import { renderMarkdown } from './markdown.js';
import { Explanations } from './explain.js';
import { EXAMPLES } from './examples.js';

const SOURCE_PATH = 'program.hasm';
const OBJECT_PATH = 'program.hobj';
const PROBLEMS_SHOWN = 100;
const SLOW_CHECK_MS = 50; // a check that takes longer waits for a pause in typing
const TYPING_PAUSE_MS = 200;

const $ = (id) => document.getElementById(id);

// The assembler's standard error for a failing source, rebuilt from the
// library's errors: "PATH:LINE: MESSAGE" lines and the summary line.
function assemblerMessages(assembly) {
  const errors = assembly.diagnosticsOf(assembly.hoxen.constants.HOXEN_SEVERITY_ERROR);
  return [...errors.map((d) => `${assembly.path}:${d.line}: ${d.message}`), `${errors.length} error(s) in ${assembly.path}`];
}

const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

// Whether a text takes more than SOURCE_LIMIT bytes; only one of more
// characters than a third of the limit can.
const pastLimit = (text) => text.length > SOURCE_LIMIT || (text.length * 3 > SOURCE_LIMIT && utf8Length(text) > SOURCE_LIMIT);

// What went wrong, in words, for whatever a failed call threw.
const reasonOf = (error) => (error instanceof Error ? error.message : String(error));

// Shows a message about what the page did not take in (a link, a file), or
// none for null.
function notify(message) {
  $('notice').hidden = message === null;
  $('notice').textContent = message ?? '';
}

class Playground {
  constructor(hoxen) {
    this.hoxen = hoxen;
    this.assembly = null;
    this.object = null;
    this.generation = 0;
    this.lastTotal = 0;
    this.explain = new Explanations($('codes'), hoxen.codes());
    this.listing = new TextPane($('listing'));
    this.hex = new TextPane($('hex'));
    this.opened = new TextPane($('opened'));
    this.editor = createEditor({
      parent: $('editor'),
      hoxen,
      explain: this.explain,
      onChange: () => this.schedule(),
      onCursor: (assembly, pos) => this.showCursor(assembly, pos),
    });
    this.wireControls();
  }

  // An edit is checked right after it lands; when checking takes long
  // enough to be felt, only once typing pauses.
  schedule() {
    clearTimeout(this.timer);
    const delay = this.lastTotal > SLOW_CHECK_MS ? TYPING_PAUSE_MS : 0;
    this.timer = setTimeout(() => this.update(), delay);
  }

  // Checks, assembles and lists the source, then shows it all; the times of
  // the three steps go into the counts.
  update() {
    const started = performance.now();
    const previous = this.assembly;
    const text = this.editor.text();
    if (pastLimit(text)) {
      this.showFailure(`the source is larger than ${SOURCE_LIMIT_TEXT}, the most the playground checks`);
      return;
    }
    let assembly = null;
    let object;
    let checked;
    let listed;
    try {
      assembly = this.hoxen.check(text, SOURCE_PATH);
      object = assembly.object();
      checked = performance.now();
      listed = object && this.hoxen.disassemble(object, OBJECT_PATH);
    } catch (error) {
      assembly?.free();
      this.showFailure(`the library could not check this source (${reasonOf(error)})`);
      return;
    }
    const lines = listed ? (listed.text === undefined ? [listed.message] : textLines(listed.text)) : [];
    const listedAt = performance.now();
    this.assembly = assembly;
    this.object = object;
    this.editor.setAssembly(assembly);
    previous?.free();
    this.listing.show(lines);
    this.hex.show(this.object ? hexLines(this.object) : []);
    this.showOutcome();
    this.showProblems();
    const shown = performance.now();
    this.lastTotal = shown - started;
    this.showCounts({ check: checked - started, list: listedAt - checked, show: shown - listedAt, total: this.lastTotal });
    this.shareLater();
  }

  // A source the library gave no answer for: the reason in place of the
  // counts, and nothing of an earlier source left on show.
  showFailure(reason) {
    this.assembly?.free();
    this.assembly = null;
    this.object = null;
    this.problemsKey = undefined;
    this.editor.setAssembly(null);
    this.listing.show([]);
    this.hex.show([]);
    $('messages').hidden = true;
    $('download').disabled = true;
    $('no-problems').hidden = true;
    $('problems').replaceChildren();
    const element = $('counts');
    element.textContent = `Not checked: ${reason}.`;
    element.classList.add('failed');
    element.dataset.generation = String(++this.generation);
    this.forgetLink();
  }

  showOutcome() {
    const failed = this.object === null;
    $('messages').hidden = !failed;
    $('messages').textContent = failed ? assemblerMessages(this.assembly).join('\n') : '';
    $('download').disabled = failed;
    $('listing').hidden = failed;
  }

  showCounts(times) {
    const assembly = this.assembly;
    const counts = assembly.severityCounts();
    const parts = [];
    if (this.object) {
      parts.push(`${plural(assembly.wordCount(), 'instruction')}, ${assembly.extCount} ext slots`, `${this.object.length} bytes`);
    } else {
      parts.push('not assembled');
    }
    parts.push(plural(counts.error, 'error'), plural(counts.warning, 'warning'), plural(counts.note, 'note'));
    parts.push(`${plural(assembly.statementCount, 'statement')}, ${plural(assembly.labelCount, 'label')}`);
    parts.push(`checked in ${times.check.toFixed(1)} ms, listed in ${times.list.toFixed(1)} ms, shown in ${times.show.toFixed(1)} ms`);
    const element = $('counts');
    element.textContent = parts.join(' · ');
    element.classList.remove('failed');
    element.dataset.generation = String(++this.generation);
    for (const [step, ms] of Object.entries(times)) element.dataset[`${step}Ms`] = ms.toFixed(3);
  }

  // The diagnostics as lines one can move to, each with its code's
  // explanation and, under one with a related place, that place as a note, as
  // hoxen-check prints them: the first PROBLEMS_SHOWN diagnostics, and how
  // many more there are. An edit that leaves them as they were leaves the
  // list alone.
  showProblems() {
    const assembly = this.assembly;
    const shown = Math.min(assembly.diagnosticCount, PROBLEMS_SHOWN);
    const first = Array.from({ length: shown }, (_, i) => assembly.diagnostic(i));
    const key = `${assembly.diagnosticCount}\n${first.map((d) =>
      `${d.line}:${d.column}:${d.code}:${d.message}:${d.has_related ? `${d.related_line}:${d.related_column}` : ''}`).join('\n')}`;
    if (key === this.problemsKey) return;
    this.problemsKey = key;
    $('no-problems').hidden = assembly.diagnosticCount > 0;
    const list = $('problems');
    list.replaceChildren();
    const noteName = this.hoxen.severityName(this.hoxen.constants.HOXEN_SEVERITY_NOTE);
    for (const d of first) {
      list.append(this.problemItem(d, d.offset));
      if (d.has_related) {
        const related = { line: d.related_line, column: d.related_column, severityName: noteName, code: d.code, message: d.related_message };
        list.append(this.problemItem(related, d.related_offset));
      }
    }
    if (assembly.diagnosticCount > shown) {
      const more = document.createElement('li');
      more.textContent = `and ${assembly.diagnosticCount - shown} more; F8 in the editor goes to the next one`;
      list.append(more);
    }
  }

  // One line of the problems list, whose button moves to the byte offset.
  problemItem(d, offset) {
    const item = document.createElement('li');
    item.className = `problem ${d.severityName}`;
    Object.assign(item.dataset, { line: d.line, column: d.column, severity: d.severityName, code: d.code });
    const jump = document.createElement('button');
    jump.type = 'button';
    jump.textContent = `${d.line}:${d.column}`;
    jump.title = `Go to line ${d.line}, column ${d.column}`;
    jump.addEventListener('click', () => this.goTo(offset));
    item.append(jump, ' ', this.explain.render(d));
    return item;
  }

  goTo(offset) {
    this.editor.view.dispatch({ selection: { anchor: this.assembly.source.toChar(offset) }, scrollIntoView: true });
    this.editor.view.focus();
  }

  showCursor(assembly, pos) {
    const info = $('cursor-info');
    info.replaceChildren();
    if (assembly === null) return;
    const found = assembly.hover(assembly.source.toByte(pos));
    if (found) info.append(renderMarkdown(found.markdown));
  }

  shareLater() {
    clearTimeout(this.shareTimer);
    this.shareTimer = setTimeout(async () => {
      const fragment = await encodeSource(this.editor.text());
      this.sharedFragment = fragment;
      history.replaceState(null, '', fragment);
    }, 250);
  }

  // The address holds no link to a source the page did not check.
  forgetLink() {
    clearTimeout(this.shareTimer);
    this.sharedFragment = '';
    history.replaceState(null, '', location.pathname + location.search);
  }

  // The source of a link in the address goes into the editor; a link the
  // page does not take is refused with a message, and the first example
  // shows. False when the address holds no link.
  async loadFragment() {
    if (location.hash === this.sharedFragment) return false;
    const shared = await decodeSource(location.hash);
    if (shared === null) return false;
    notify(shared.refused ?? null);
    this.editor.setText(shared.source ?? EXAMPLES[0][1]);
    return true;
  }

  wireControls() {
    const examples = $('examples');
    for (const [name] of EXAMPLES) examples.append(new Option(name, name));
    examples.addEventListener('change', () => {
      const example = EXAMPLES.find(([name]) => name === examples.value);
      if (example) this.editor.setText(example[1]);
      examples.value = '';
    });
    $('format').addEventListener('click', () => this.format());
    $('share').addEventListener('click', async () => {
      const status = $('share-status');
      const text = this.editor.text();
      // A link the page would refuse is not made.
      if (pastLimit(text)) {
        status.textContent = `A link holds a source of up to ${SOURCE_LIMIT_TEXT}.`;
        return;
      }
      const fragment = await encodeSource(text);
      history.replaceState(null, '', fragment);
      this.sharedFragment = fragment;
      try {
        await navigator.clipboard.writeText(location.href);
        status.textContent = 'Link copied.';
      } catch {
        status.textContent = 'The address bar holds the link.';
      }
    });
    $('download').addEventListener('click', () => this.download());
    $('codes-link').addEventListener('click', (event) => {
      event.preventDefault(); // the address holds the source
      this.explain.show();
    });
    $('open').addEventListener('change', (event) => {
      const [file] = event.target.files;
      if (file) this.openFile(file);
      event.target.value = '';
    });
    document.addEventListener('dragover', (event) => {
      event.preventDefault();
      document.body.classList.add('dropping');
    });
    document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      document.body.classList.remove('dropping');
      const [file] = event.dataTransfer.files;
      if (file) this.openFile(file);
    });
    window.addEventListener('hashchange', () => this.loadFragment());
    for (const tab of document.querySelectorAll('[role=tab]')) tab.addEventListener('click', () => this.selectTab(tab));
    document.querySelector('[role=tablist]').addEventListener('keydown', (event) => this.moveTab(event));
  }

  // Lays the source out as hoxen-format does, as one change the editor can undo.
  format() {
    let edit;
    try {
      edit = this.hoxen.formatEdit(this.editor.text());
    } catch (error) {
      notify(error.message);
      return;
    }
    if (edit !== null) this.editor.applyChange(edit);
    this.editor.view.focus();
  }

  download() {
    if (!this.object) return;
    const url = URL.createObjectURL(new Blob([this.object], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = OBJECT_PATH;
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  // A source goes into the editor; anything else is listed as an object file.
  // Files larger than the limit are refused unread.
  async openFile(file) {
    if (file.size > SOURCE_LIMIT) {
      notify(`${file.name} is larger than ${SOURCE_LIMIT_TEXT}, the most the playground opens.`);
      return;
    }
    notify(null);
    try {
      await this.readFile(file);
    } catch (error) {
      notify(`${file.name} could not be opened (${reasonOf(error)}).`);
    }
  }

  async readFile(file) {
    if (file.name.endsWith('.hasm')) {
      // A byte order mark stays: the assembler reads it as part of the first name.
      this.editor.setText(new TextDecoder('utf-8', { ignoreBOM: true }).decode(await file.arrayBuffer()));
      return;
    }
    const listed = this.hoxen.disassemble(new Uint8Array(await file.arrayBuffer()), file.name);
    $('opened-name').textContent = file.name;
    $('opened').classList.toggle('failed', listed.text === undefined);
    this.opened.show(listed.text === undefined ? [listed.message] : textLines(listed.text));
    this.selectTab($('tab-opened'));
  }

  selectTab(selected) {
    for (const tab of document.querySelectorAll('[role=tab]')) {
      const chosen = tab === selected;
      tab.setAttribute('aria-selected', String(chosen));
      tab.tabIndex = chosen ? 0 : -1;
      $(tab.getAttribute('aria-controls')).hidden = !chosen;
    }
    if (selected.id === 'tab-object') this.hex.renderWindow();
    if (selected.id === 'tab-listing') this.listing.renderWindow();
  }

  // Arrow keys, Home and End move between the tabs, as in any tab list.
  moveTab(event) {
    const tabs = [...document.querySelectorAll('[role=tab]')];
    const current = tabs.indexOf(document.activeElement);
    if (current < 0) return;
    const moves = { ArrowRight: current + 1, ArrowLeft: current - 1, Home: 0, End: tabs.length - 1 };
    if (!(event.key in moves)) return;
    event.preventDefault();
    const next = tabs[(moves[event.key] + tabs.length) % tabs.length];
    this.selectTab(next);
    next.focus();
  }
}

async function start() {
  $('limit').textContent = SOURCE_LIMIT_TEXT;
  const hoxen = await loadHoxen();
  $('version').textContent = `libhoxen ${hoxen.version()}`;
  const playground = new Playground(hoxen);
  if (!(await playground.loadFragment())) playground.editor.setText(EXAMPLES[0][1]);
  document.body.classList.add('ready');
  if ('serviceWorker' in navigator && location.protocol !== 'file:')
    navigator.serviceWorker.register('sw.js').catch(() => {});
}

start().catch((error) => {
  $('counts').textContent = `The library could not be loaded: ${reasonOf(error)}`;
  $('counts').classList.add('failed');
});
