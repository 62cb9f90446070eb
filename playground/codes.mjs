// Writes the page's explanations of the diagnostic codes: the SUPPRESSION,
// ERRORS and WARNINGS sections of the hoxen-check(1) manual page, as mandoc
// renders them in HTML, each code's term given the id "code-CODE" that the
// page's links point to.
// Usage: node codes.mjs MANUAL_PAGE OUTPUT_HTML
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';

const [manualPage, output] = process.argv.slice(2);
if (!manualPage || !output) {
  console.error('usage: node codes.mjs MANUAL_PAGE OUTPUT_HTML');
  process.exit(2);
}
const SECTIONS = ['SUPPRESSION', 'ERRORS', 'WARNINGS'];

const html = execFileSync('mandoc', ['-T', 'html', '-O', 'fragment', manualPage], { encoding: 'utf8' });
const sections = html.split('<section class="Sh">').slice(1).map((section) => section.replace(/<\/section>\s*$/, ''));
const kept = sections.filter((section) => SECTIONS.some((name) => section.includes(`<h1 class="Sh" id="${name}">`)));
if (kept.length !== SECTIONS.length) throw new Error(`${manualPage}: expected the sections ${SECTIONS.join(', ')}`);

const codes = [];
const text = kept.join('\n')
  .replace(/<h1 class="Sh" id="([A-Z]+)"><a class="permalink" href="#[^"]*">([^<]*)<\/a><\/h1>/g,
    (_, id, title) => `<h2 id="codes-${id.toLowerCase()}">${title.charAt(0)}${title.slice(1).toLowerCase()}</h2>`)
  .replace(/<dt id="[^"]*"><a class="permalink" href="#[^"]*"><b>([a-z-]+)<\/b><\/a><\/dt>/g, (_, code) => {
    codes.push(code);
    return `<dt id="code-${code}" tabindex="-1"><b>${code}</b></dt>`;
  });
if (codes.length === 0) throw new Error(`${manualPage}: no code found in its sections`);
writeFileSync(output, `<p>From hoxen-check(1).</p>\n${text}`);
