// Read-only text panes for outputs that can run to 65,536 lines: only the
// lines in view are in the document, each a fixed height, so a listing of the
// largest program costs no more to show than a short one.
const LINE_HEIGHT = 18; // px, as .text-pane line-height in style.css
const FULL_RENDER_LIMIT = 2000; // panes of at most this many lines are rendered whole

export class TextPane {
  constructor(element) {
    this.element = element;
    this.element.classList.add('text-pane');
    this.spacer = document.createElement('div');
    this.content = document.createElement('pre');
    this.spacer.append(this.content);
    this.element.append(this.spacer);
    this.lines = { count: 0, line: () => '' };
    this.element.addEventListener('scroll', () => this.renderWindow(), { passive: true });
  }

  // lines: { count, line(i) } or an array of strings.
  show(lines) {
    this.lines = Array.isArray(lines) ? { count: lines.length, line: (i) => lines[i] } : lines;
    this.virtual = this.lines.count > FULL_RENDER_LIMIT;
    this.spacer.style.height = this.virtual ? `${this.lines.count * LINE_HEIGHT}px` : '';
    this.content.style.transform = '';
    if (this.virtual) this.renderWindow();
    else this.content.textContent = this.slice(0, this.lines.count);
  }

  slice(first, end) {
    const parts = [];
    for (let i = first; i < end; ++i) parts.push(this.lines.line(i));
    return parts.join('\n');
  }

  renderWindow() {
    if (!this.virtual) return;
    const first = Math.max(0, Math.floor(this.element.scrollTop / LINE_HEIGHT) - 20);
    const visible = Math.ceil((this.element.clientHeight || 600) / LINE_HEIGHT) + 40;
    const end = Math.min(this.lines.count, first + visible);
    this.content.style.transform = `translateY(${first * LINE_HEIGHT}px)`;
    this.content.textContent = this.slice(first, end);
  }
}

// The lines of a listing text, split once; the text's last line feed ends
// its last line.
export function textLines(text) {
  const lines = text.split('\n');
  if (lines.at(-1) === '') lines.pop();
  return lines;
}

const hexByte = Array.from({ length: 256 }, (_, i) => i.toString(16).padStart(2, '0'));

// An object file as a hex dump: offset, sixteen bytes, their printable text.
export function hexLines(bytes) {
  return {
    count: Math.ceil(bytes.length / 16),
    line(i) {
      const row = bytes.subarray(i * 16, i * 16 + 16);
      let hex = '';
      let text = '';
      for (let j = 0; j < 16; ++j) {
        hex += j < row.length ? `${hexByte[row[j]]} ` : '   ';
        if (j === 7) hex += ' ';
        if (j < row.length) text += row[j] >= 0x20 && row[j] < 0x7f ? String.fromCharCode(row[j]) : '.';
      }
      return `${(i * 16).toString(16).padStart(8, '0')}  ${hex} |${text}|`;
    },
  };
}
