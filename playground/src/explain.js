// Each diagnostic's code links to its explanation in the page's "codes"
// section, which the build fills from the hoxen-check(1) manual page.
export class Explanations {
  // codes: the library's list of codes, whose summaries title the links.
  constructor(section, codes) {
    this.section = section;
    this.summaries = new Map(codes.map((row) => [row.code, row.summary]));
  }

  has(code) {
    return document.getElementById(`code-${code}`) !== null;
  }

  // The message with its code; the code is a link where the manual explains it.
  render(diagnostic) {
    const box = document.createElement('span');
    box.className = 'diagnostic-message';
    const severity = document.createElement('span');
    severity.className = `severity ${diagnostic.severityName}`;
    severity.textContent = `${diagnostic.severityName}:`;
    const message = document.createElement('span');
    message.className = 'message';
    message.textContent = diagnostic.message;
    box.append(severity, ' ', message, ' ');
    const code = document.createElement(this.has(diagnostic.code) ? 'a' : 'span');
    code.className = 'code';
    code.textContent = `[${diagnostic.code}]`;
    code.title = this.summaries.get(diagnostic.code) ?? '';
    if (code.tagName === 'A') {
      code.href = `#code-${diagnostic.code}`;
      code.addEventListener('click', (event) => {
        event.preventDefault();
        this.show(diagnostic.code);
      });
    }
    box.append(code);
    return box;
  }

  // Opens the section (at a code's explanation); the address keeps the source.
  show(code) {
    this.section.open = true;
    const target = code === undefined ? this.section : document.getElementById(`code-${code}`);
    target.scrollIntoView({ block: 'start' });
    target.classList.add('highlighted');
    setTimeout(() => target.classList.remove('highlighted'), 1500);
    target.focus({ preventScroll: true });
  }
}
