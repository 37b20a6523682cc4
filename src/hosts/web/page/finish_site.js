#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the page's folder from the built files: every file the page loads
// is named by its content (page.3f9a1c0b2d.js), so that a browser holding
// an old one can never run it with a new one; the entry points (the page,
// the service worker, the manifest) keep their names. Each file gets its
// compressed forms beside it (.br, .gz) for servers that send those. What
// an earlier build left in the folder is removed.
//
//   node finish_site.js BUILT_DIR SITE_DIR
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

// Put inside the page (<script src="NAME" data-inline>): what must start
// before anything else is read, or run before the page is first drawn.
const inlined = ['early.js', 'picture.js'];
// Loaded by the page, named by content.
const assets = [
  'page.js',
  'touch-controls.js',
  'speaker-worklet.js',
  'velkards.js',
  'velkards.wasm',
  'icon-192.png',
  'icon-512.png',
  'icon-maskable-512.png',
];
const compressible = /\.(html|js|wasm|webmanifest|json|svg)$/;

function contentName(name, bytes) {
  const hash = crypto.createHash('sha256').update(bytes).digest('hex').slice(0, 10);
  const dot = name.indexOf('.');
  return name.slice(0, dot) + '.' + hash + name.slice(dot);
}

function replaceAll(text, from, to) {
  return text.split(from).join(to);
}

function finish(built, site) {
  const read = (name) => fs.readFileSync(path.join(built, name));
  const names = {};
  const out = new Map(); // file name in the site -> bytes
  for (const name of assets) {
    const bytes = read(name);
    names[name] = contentName(name, bytes);
    out.set(names[name], bytes);
  }

  let manifest = read('manifest.webmanifest').toString('utf8');
  for (const name of assets.filter((n) => n.endsWith('.png'))) {
    manifest = replaceAll(manifest, '"' + name + '"', '"' + names[name] + '"');
  }
  out.set('manifest.webmanifest', Buffer.from(manifest));

  let page = read('index.html').toString('utf8');
  for (const name of inlined) {
    const tag = '<script src="' + name + '" data-inline></script>';
    if (!page.includes(tag)) throw new Error('index.html does not take ' + name + ' inside');
    // A script's text cannot hold "</script", and none of ours does.
    const text = read(name).toString('utf8');
    if (/<\/script/i.test(text)) throw new Error(name + ' cannot go inside the page');
    page = replaceAll(page, tag, '<script>\n' + text + '</script>');
  }
  for (const name of assets) {
    page = replaceAll(page, '="' + name + '"', '="' + names[name] + '"');
  }
  const map = '<script id="files" type="application/json">' + JSON.stringify(names) + '</script>\n';
  const firstScript = page.indexOf('<script src=');
  if (firstScript < 0) throw new Error('index.html loads no script');
  page = page.slice(0, firstScript) + map + page.slice(firstScript);
  out.set('index.html', Buffer.from(page));

  // The build's name: all it holds, so that any change makes a new cache.
  const whole = crypto.createHash('sha256');
  for (const [name, bytes] of [...out].sort(([a], [b]) => (a < b ? -1 : 1))) {
    whole.update(name + '\0').update(bytes);
  }
  const build = whole.digest('hex').slice(0, 12);
  const kept = ['./', 'manifest.webmanifest', ...assets.map((n) => names[n])];
  let worker = read('sw.js').toString('utf8');
  worker = worker.replace("'@BUILD@'", JSON.stringify(build)).replace('@FILES@', JSON.stringify(kept));
  out.set('sw.js', Buffer.from(worker));

  fs.mkdirSync(site, { recursive: true });
  const written = new Set();
  const write = (name, bytes) => {
    const target = path.join(site, name);
    const temporary = path.join(site, '.' + name + '.part');
    fs.writeFileSync(temporary, bytes);
    fs.renameSync(temporary, target);
    written.add(name);
  };
  // The files the entry points name first, the entry points last: a server
  // answering while this runs never names a file that is not there yet.
  const order = [...out.keys()].sort((a, b) => isEntry(a) - isEntry(b));
  for (const name of order) {
    const bytes = out.get(name);
    if (compressible.test(name)) {
      const gzip = zlib.gzipSync(bytes, { level: 9 });
      const brotli = zlib.brotliCompressSync(bytes, {
        params: {
          [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
          [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
        },
      });
      if (gzip.length < bytes.length) write(name + '.gz', gzip);
      if (brotli.length < bytes.length) write(name + '.br', brotli);
    }
    write(name, bytes);
  }
  for (const entry of fs.readdirSync(site, { withFileTypes: true })) {
    if (entry.isFile() && !written.has(entry.name)) fs.unlinkSync(path.join(site, entry.name));
  }
  return { build, names };
}

function isEntry(name) {
  return ['index.html', 'sw.js', 'manifest.webmanifest'].includes(name.replace(/\.(br|gz)$/, '')) ? 1 : 0;
}

module.exports = { finish, contentName };

if (require.main === module) {
  const [built, site] = process.argv.slice(2);
  if (!built || !site) {
    console.error('usage: node finish_site.js BUILT_DIR SITE_DIR');
    process.exit(2);
  }
  try {
    const { build } = finish(path.resolve(built), path.resolve(site));
    console.log('The page, build ' + build + ', is in ' + site);
  } catch (e) {
    console.error('finish_site.js: ' + e.message);
    process.exit(1);
  }
}
