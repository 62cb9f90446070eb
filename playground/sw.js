// Keeps the page's files so that it opens again without a network: each
// request is answered from the cache, and the cache refreshed when a
// network answers.
const CACHE = 'hoxen-playground';
const FILES = ['./', 'index.html', 'app.js', 'app.css', 'hoxen.mjs', 'hoxen.wasm'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (url.origin !== location.origin) return;
  event.respondWith(caches.open(CACHE).then(async (cache) => {
    const stored = await cache.match(event.request, { ignoreSearch: true });
    const fresh = fetch(event.request).then((response) => {
      if (response.ok) cache.put(event.request, response.clone());
      return response;
    });
    if (stored === undefined) return fresh;
    fresh.catch(() => {}); // offline: the stored answer stands
    return stored;
  }));
});
