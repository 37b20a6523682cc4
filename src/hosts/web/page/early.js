// SPDX-License-Identifier: GPL-3.0-or-later
// What the page asks the browser for before it reads anything else, so that it
// is ready when the game wants it: the program, compiled while the rest of the
// page is read, and the database the arena folder is kept in. The build puts
// this script inside the page's head.
'use strict';

window.velkardsEarly = (function () {
  // The program (the preload link names the build's file), compiled as it
  // downloads; from a server that does not call it application/wasm, once it
  // is whole.
  const programFile = document.querySelector('link[rel=preload][as=fetch]').href;
  const program = fetch(programFile, { credentials: 'same-origin' }).then((response) => {
    if (!response.ok) throw new Error('the program could not be fetched (' + response.status + ')');
    const type = response.headers.get('Content-Type') || '';
    if (WebAssembly.compileStreaming && type.split(';')[0].trim() === 'application/wasm') {
      return WebAssembly.compileStreaming(response);
    }
    return response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
  });
  program.catch(() => {}); // told when the game asks for it

  // The database IDBFS keeps a folder in, opened here so that a browser
  // without storage (a private window) is found out plainly. `done` gets it,
  // or null, once; a storage that never answers must not hold the game.
  function requestDatabase(name, version, storeName, done) {
    let answered = false;
    const answer = (db) => {
      if (answered) return false;
      answered = true;
      clearTimeout(timer);
      done(db);
      return true;
    };
    const timer = setTimeout(() => answer(null), 5000);
    let request;
    try {
      request = indexedDB.open(name, version);
    } catch (e) {
      answer(null);
      return;
    }
    request.onupgradeneeded = (event) => {
      const db = event.target.result;
      const store = db.objectStoreNames.contains(storeName)
        ? event.target.transaction.objectStore(storeName)
        : db.createObjectStore(storeName);
      if (!store.indexNames.contains('timestamp')) {
        store.createIndex('timestamp', 'timestamp', { unique: false });
      }
    };
    // Opened after the page had given up on it: nobody uses it.
    request.onsuccess = () => answer(request.result) || request.result.close();
    request.onerror = (event) => {
      event.preventDefault();
      answer(null);
    };
    request.onblocked = () => answer(null);
  }

  // The arena folder's database under IDBFS's names for it (checked once the
  // program is there): `take(give)` hands it over as soon as it is open.
  const arenas = { name: '/arenas', version: 21, storeName: 'FILE_DATA' };
  let settled = false;
  let opened = null;
  const waiting = [];
  requestDatabase(arenas.name, arenas.version, arenas.storeName, (db) => {
    settled = true;
    opened = db;
    for (const give of waiting.splice(0)) give(db);
  });
  arenas.take = (give) => (settled ? give(opened) : waiting.push(give));

  return { program, requestDatabase, arenas };
})();
