// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps one build of the page for playing with no network. The build writes
// its name and its files below; a new build is a new cache, filled whole
// before it is used, and the old one goes when no page of the old build is
// left (or the player asks for the new one), so that a page never mixes the
// files of two builds.
'use strict';

const build = '@BUILD@';
const files = @FILES@;
const cacheName = 'velkards-' + build;

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches.open(cacheName).then((cache) =>
      // A file named by its content is what its name says, wherever it comes
      // from (the page has most of them in the browser's cache already); the
      // others only from the server.
      cache.addAll(files.map((file) =>
        /\.[0-9a-f]{10}\./.test(file) ? file : new Request(file, { cache: 'reload' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) =>
        Promise.all(names.filter((n) => n.startsWith('velkards-') && n !== cacheName)
          .map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

self.addEventListener('message', (event) => {
  if (event.data === 'take over') self.skipWaiting();
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== location.origin) return;
  // The page itself, whatever its address says after the path (?touch=1 ...).
  const scope = new URL(self.registration.scope);
  const page = request.mode === 'navigate' && url.pathname === scope.pathname;
  const file = page ? './' : url.pathname.slice(scope.pathname.length);
  if (!page && !files.includes(file)) return;
  event.respondWith(
    caches.open(cacheName).then((cache) =>
      cache.match(page ? './' : file).then((kept) => kept || fetch(request))));
});
