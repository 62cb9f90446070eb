// The source in the page's address: "#source=" and the source's UTF-8 bytes,
// deflated (raw) and written in base64url, so a link reproduces the page.
const PREFIX = '#source=';

async function throughStream(bytes, stream) {
  const response = new Response(new Blob([bytes]).stream().pipeThrough(stream));
  return new Uint8Array(await response.arrayBuffer());
}

function toBase64Url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

export async function encodeSource(source) {
  const deflated = await throughStream(new TextEncoder().encode(source), new CompressionStream('deflate-raw'));
  return PREFIX + toBase64Url(deflated);
}

// The source a fragment holds, or null when it holds none (or a damaged one).
export async function decodeSource(fragment) {
  if (!fragment.startsWith(PREFIX)) return null;
  try {
    const inflated = await throughStream(fromBase64Url(fragment.slice(PREFIX.length)), new DecompressionStream('deflate-raw'));
    return new TextDecoder().decode(inflated);
  } catch {
    return null;
  }
}
