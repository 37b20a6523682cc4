// SPDX-License-Identifier: GPL-3.0-or-later
// The game's page in headless Chromium, measured as a player meets it:
// what it downloads, how soon it shows its first frame, how much of a core its
// renderer process takes while nobody plays, and how soon a key shows.
//
//   node bench/web_page.js SITE_DIR   (bench/web.sh builds and runs it)
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const b = require('../tests/web/browser.js');

const site = path.resolve(process.argv[2] || 'build/web');
const loads = 7;
const idleSeconds = 10;

function median(values) {
  const s = [...values].sort((x, y) => x - y);
  return s[Math.floor(s.length / 2)];
}

function percentile(values, p) {
  const s = [...values].sort((x, y) => x - y);
  return s[Math.min(s.length - 1, Math.floor((s.length * p) / 100))];
}

function downloadSize() {
  const files = ['index.html', 'page.js', 'speaker-worklet.js', 'velkards.js', 'velkards.wasm'];
  let raw = 0;
  let gzip = 0;
  let brotli = 0;
  for (const f of files) {
    const data = fs.readFileSync(path.join(site, f));
    raw += data.length;
    gzip += zlib.gzipSync(data, { level: 9 }).length;
    brotli += zlib.brotliCompressSync(data).length;
  }
  return { raw, gzip, brotli };
}

// Seconds of CPU the page's renderer process has used so far.
async function rendererCpu(session) {
  const info = await session.SystemInfo.getProcessInfo();
  return info.processInfo.filter((p) => p.type === 'renderer').reduce((sum, p) => sum + p.cpuTime, 0);
}

async function idleCpu(session) {
  const before = await rendererCpu(session);
  const start = Date.now();
  await b.sleep(idleSeconds * 1000);
  const used = (await rendererCpu(session)) - before;
  return (100 * used) / ((Date.now() - start) / 1000);
}

async function main() {
  const { server, port } = await b.serve(site);
  const browser = await b.launch();
  const url = `http://127.0.0.1:${port}/`;
  try {
    const size = downloadSize();
    console.log(`download: ${(size.raw / 1024).toFixed(0)} KB, ${(size.gzip / 1024).toFixed(0)} KB gzip, ` +
      `${(size.brotli / 1024).toFixed(0)} KB brotli (.wasm + .js + page)`);

    // A load after the first: the browser's storage is set up, as for a player
    // coming back; the first visit also stores the sample arenas.
    const page = await b.openPage(browser, url);
    await b.until('the first frame', () => page.evaluate('velkardsStats.firstFrameMs !== null'));
    const firstVisit = await page.evaluate('velkardsStats.firstFrameMs');
    const firstFrames = [];
    for (let i = 0; i < loads; i++) {
      await page.reload();
      firstFrames.push(await b.until('the first frame', () => page.evaluate('velkardsStats.firstFrameMs')));
    }
    console.log(`page load to first frame: first visit ${firstVisit.toFixed(0)} ms; ` +
      `later visits median ${median(firstFrames).toFixed(0)} ms, ` +
      `max ${Math.max(...firstFrames).toFixed(0)} ms (${loads} loads)`);

    const session = await browser.connect();
    await b.idle(page); // the intro tune is over: the menu waits for a key
    console.log(`renderer CPU while the menu waits: ${(await idleCpu(session)).toFixed(2)} % of a core`);

    await b.press(page, 's');
    await b.idle(page);
    await b.sleep(3000); // the speaker's last tone has faded, its audio rests
    console.log(`renderer CPU during a round nobody plays: ${(await idleCpu(session)).toFixed(2)} % of a core`);

    // Both players under way; then fighter 2 steps up and down (each step
    // is drawn at once), one key at a time as a player types.
    for (const key of ['TAB', 'KPENTER']) await b.press(page, key);
    await page.evaluate('velkardsStats.keyToFrameMs = []; 0');
    const steps = 40;
    for (let i = 0; i < steps; i++) {
      await b.press(page, i % 2 === 0 ? 'KP8' : 'KP5');
      await b.sleep(120);
    }
    const latencies = await page.evaluate('velkardsStats.keyToFrameMs');
    console.log(`key event to canvas update: median ${median(latencies).toFixed(2)} ms, ` +
      `95th percentile ${percentile(latencies, 95).toFixed(2)} ms, max ${Math.max(...latencies).toFixed(2)} ms ` +
      `(${latencies.length} of ${steps} keys drew a frame; a display frame at 60 Hz is 16.7 ms)`);
    await page.close();
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
