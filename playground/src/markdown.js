// The library's answers are Markdown of a few forms (paragraphs, **strong**
// and `code` spans, fenced blocks of listing lines); they become elements
// here, text always as text, never as markup.
function inline(parent, text) {
  for (const piece of text.split(/(\*\*[^*]+\*\*|`[^`]+`)/)) {
    if (piece.startsWith('**') && piece.endsWith('**') && piece.length > 4) {
      const strong = document.createElement('strong');
      strong.textContent = piece.slice(2, -2);
      parent.append(strong);
    } else if (piece.startsWith('`') && piece.endsWith('`') && piece.length > 2) {
      const code = document.createElement('code');
      code.textContent = piece.slice(1, -1);
      parent.append(code);
    } else if (piece) {
      parent.append(piece);
    }
  }
}

export function renderMarkdown(text, className = 'hover') {
  const box = document.createElement('div');
  box.className = className;
  const blocks = text.split(/^```\n?/m);
  blocks.forEach((block, index) => {
    if (index % 2 === 1) {
      const listing = document.createElement('pre');
      listing.className = 'hover-listing';
      listing.textContent = block.replace(/\n$/, '');
      box.append(listing);
      return;
    }
    for (const paragraph of block.split(/\n{2,}/).map((p) => p.trim()).filter(Boolean)) {
      const line = document.createElement('div');
      inline(line, paragraph);
      box.append(line);
    }
  });
  return box;
}
