#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// Serves the page's folder as a web server for players should: each file
// compressed when the browser takes it (the .br or .gz made beside it by the
// build), the files named by their content kept by browsers for good, the
// entry points looked at again every time.
//
//   node serve.js [--host ADDRESS] [--port N] SITE_DIR
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};
const contentNamed = /\.[0-9a-f]{10}\./;

// What the browser takes, best first, of the forms the folder holds.
function encodings(accepted) {
  const taken = new Map();
  for (const part of (accepted || '').split(',')) {
    const [name, ...options] = part.trim().toLowerCase().split(';');
    const q = options.map((o) => /^\s*q=([0-9.]+)\s*$/.exec(o)).find(Boolean);
    taken.set(name, q ? Number(q[1]) : 1);
  }
  return [
    ['br', '.br'],
    ['gzip', '.gz'],
  ].filter(([name]) => (taken.get(name) || 0) > 0);
}

function createServer(folder) {
  const root = path.resolve(folder);
  return http.createServer((request, response) => {
    const fail = (status) => {
      response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' });
      response.end(http.STATUS_CODES[status] + '\n');
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.setHeader('Allow', 'GET, HEAD');
      fail(405);
      return;
    }
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://server').pathname);
    } catch (e) {
      fail(400);
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(root, path.normalize(name));
    const base = path.basename(file);
    if (!file.startsWith(root + path.sep) || base.startsWith('.') || name.includes('\0')) {
      fail(404);
      return;
    }
    let stat;
    try {
      stat = fs.statSync(file);
    } catch (e) {
      fail(404);
      return;
    }
    if (!stat.isFile()) {
      fail(404);
      return;
    }
    const extension = path.extname(file);
    const headers = {
      'Content-Type': types[extension] || 'application/octet-stream',
      'Cache-Control': contentNamed.test(base) ? 'public, max-age=31536000, immutable' : 'no-cache',
      'X-Content-Type-Options': 'nosniff',
    };
    let sent = file;
    let size = stat.size;
    if (['.html', '.js', '.wasm', '.webmanifest', '.json', '.svg'].includes(extension)) {
      headers.Vary = 'Accept-Encoding';
      for (const [encoding, suffix] of encodings(request.headers['accept-encoding'])) {
        try {
          const packed = fs.statSync(file + suffix);
          if (!packed.isFile()) continue;
          sent = file + suffix;
          size = packed.size;
          headers['Content-Encoding'] = encoding;
          break;
        } catch (e) {
          // Not made for this file: the next form, or the file as it is.
        }
      }
    }
    // The entry points are asked for again each time: unchanged, they need
    // not come again.
    const tag = '"' + size.toString(16) + '-' + Math.floor(stat.mtimeMs).toString(16) +
      (headers['Content-Encoding'] ? '-' + headers['Content-Encoding'] : '') + '"';
    headers.ETag = tag;
    if (request.headers['if-none-match'] === tag) {
      response.writeHead(304, headers);
      response.end();
      return;
    }
    headers['Content-Length'] = size;
    response.writeHead(200, headers);
    if (request.method === 'HEAD') {
      response.end();
      return;
    }
    fs.createReadStream(sent)
      .on('error', () => response.destroy())
      .pipe(response);
  });
}

module.exports = { createServer };

if (require.main === module) {
  const args = process.argv.slice(2);
  let host = '127.0.0.1';
  let port = 8080;
  let folder = null;
  const usage = () => {
    console.error('usage: node serve.js [--host ADDRESS] [--port N] SITE_DIR');
    process.exit(2);
  };
  for (let i = 0; i < args.length; i++) {
    if (args[i] === '--port') port = Number(args[++i]);
    else if (args[i] === '--host') host = args[++i];
    else if (folder === null && !args[i].startsWith('-')) folder = args[i];
    else usage();
  }
  if (!folder || !host || !Number.isInteger(port) || port < 0 || port > 65535) usage();
  const server = createServer(folder);
  server.on('error', (e) => {
    const where = host + ':' + port;
    if (e.code === 'EADDRINUSE') {
      console.error(`Port ${port} is in use on ${host} (another server?): stop that one or choose another port with --port N.`);
    } else if (e.code === 'EACCES') {
      console.error(`Port ${port} on ${host} is not open to this user: choose one above 1023 with --port N.`);
    } else if (e.code === 'EADDRNOTAVAIL') {
      console.error(`${host} is no address of this machine.`);
    } else {
      console.error(`Cannot serve on ${where}: ${e.message}`);
    }
    process.exit(1);
  });
  server.listen(port, host, () => {
    const shown = host.includes(':') ? '[' + host + ']' : host;
    console.log(`Velkards is at http://${shown}:${server.address().port}/ (Ctrl+C stops it)`);
  });
}
