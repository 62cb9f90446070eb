// The page's share links under node, which has the same compression streams
// as the browser: "#source=" and the source's UTF-8 bytes deflated (raw) in
// base64url without padding. Links made here with zlib are what the page must
// read; the page's links are what zlib must read.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { deflateRawSync, inflateRawSync } from 'node:zlib';
import { encodeSource, decodeSource } from '../src/share.js';
import { SOURCE_LIMIT } from '../src/limits.js';

const linkOf = (bytes) => `#source=${deflateRawSync(bytes).toString('base64url')}`;

// Sources of every kind, and enough short programs that their links hold
// both of base64url's own characters, '-' and '_'.
const SOURCES = [
  '', 'NOP\n', 'NOP\nNOP\nNOP\n', 'loop: ADD %r1, 0x10\n  JMP @loop\n',
  '\ufeffstart: NOP\r\n', 'label\u0000: NOP\n', 'é ü ß 中文 😀\n', '\t \u00a0\u2028\n',
  ...Array.from({ length: 64 }, (_, i) => `x${i}: set %r${i % 16}, ${i * 977}\n${'NOP\n'.repeat(i)}JMP @x${i}\n`),
];

test('a link round-trips every source, through the page and through zlib', async () => {
  const links = [];
  for (const source of SOURCES) {
    const link = await encodeSource(source);
    assert.match(link, /^#source=[A-Za-z0-9_-]*$/, 'base64url without padding');
    assert.equal(inflateRawSync(Buffer.from(link.slice('#source='.length), 'base64url')).toString('utf8'), source);
    assert.deepEqual(await decodeSource(link), { source }, JSON.stringify(source));
    assert.deepEqual(await decodeSource(linkOf(Buffer.from(source))), { source }, JSON.stringify(source));
    links.push(link);
  }
  assert.ok(links.some((link) => link.includes('_')), 'some link holds _');
  assert.ok(links.some((link) => link.includes('-')), 'some link holds -');
});

test('a link holding up to the limit is taken, one byte more is refused without inflating it all', async () => {
  const atLimit = Buffer.alloc(SOURCE_LIMIT, 'NOP\n');
  const taken = await decodeSource(linkOf(atLimit));
  assert.equal(taken.source.length, SOURCE_LIMIT);
  assert.equal(taken.source, atLimit.toString());
  for (const size of [SOURCE_LIMIT + 1, 1024 * 1024 * 1024]) {
    const refused = await decodeSource(linkOf(Buffer.alloc(size, 'NOP\n')));
    assert.deepEqual(refused, {
      refused: "The link's source is larger than 16 MiB, the most the playground takes; here is an example instead.",
    });
  }
});

test('a damaged link is refused, and an address without a link is none', async () => {
  const damaged = { refused: 'The link holds no readable source; here is an example instead.' };
  const deflated = deflateRawSync(Buffer.from('NOP\nHALT\n')).toString('base64url');
  for (const fragment of ['#source=!!', '#source=A', `#source=${deflated}=`, `#source=${deflated.slice(0, -3)}`,
    `#source=${Buffer.from('not deflated').toString('base64url')}`])
    assert.deepEqual(await decodeSource(fragment), damaged, fragment);
  for (const fragment of ['', '#', '#codes', '#sourc=Tg'])
    assert.equal(await decodeSource(fragment), null, fragment);
});
