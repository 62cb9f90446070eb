// The source in the page's address: "#source=" and the source's UTF-8 bytes,
// deflated (raw) and written in base64url, so a link reproduces the page.
import { SOURCE_LIMIT, SOURCE_LIMIT_TEXT } from './limits.js';

const PREFIX = '#source=';

// Bytes written in base64url without padding, and back; null for a text
// that is not base64url.
function toBase64Url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export async function encodeSource(source) {
  const stream = new Blob([new TextEncoder().encode(source)]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  return PREFIX + toBase64Url(new Uint8Array(await new Response(stream).arrayBuffer()));
}

// Inflates a link's bytes as they come, and stops once they pass the limit:
// a link of a hundred kilobytes can inflate to gigabytes. The chunks, or
// null past the limit.
async function inflateUpTo(bytes, limit) {
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const chunks = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return { chunks, length };
    length += value.length;
    if (length > limit) {
      await reader.cancel();
      return null;
    }
    chunks.push(value);
  }
}

// What a fragment holds: null when it is no source link, else { source } or,
// for a link the page does not take, { refused: why }.
export async function decodeSource(fragment) {
  if (!fragment.startsWith(PREFIX)) return null;
  const damaged = { refused: 'The link holds no readable source; here is an example instead.' };
  const bytes = fromBase64Url(fragment.slice(PREFIX.length));
  if (bytes === null) return damaged;
  let inflated;
  try {
    inflated = await inflateUpTo(bytes, SOURCE_LIMIT);
  } catch {
    return damaged;
  }
  if (inflated === null)
    return { refused: `The link's source is larger than ${SOURCE_LIMIT_TEXT}, the most the playground takes; here is an example instead.` };
  // A byte order mark stays, as in an opened file: the assembler reads it as
  // part of the first name.
  const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
  let source = '';
  for (const chunk of inflated.chunks) source += decoder.decode(chunk, { stream: true });
  return { source: source + decoder.decode() };
}
