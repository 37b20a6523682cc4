// SPDX-License-Identifier: GPL-3.0-or-later
// The game's page in headless Chromium, measured as a player meets it: what
// a first visit downloads, how soon it shows its first frame, how much of a
// core the whole browser (browser, renderer, GPU and helper processes) takes
// while the menu waits, next to about:blank in the same run, how soon a key
// or a touch shows, and Lighthouse's scores.
//
//   node bench/web_page.js SITE_DIR   (bench/web.sh builds and runs it)
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');
const b = require('../tests/web/browser.js');

const site = path.resolve(process.argv[2] || 'build/web');
const visits = 7;
const cpuSeconds = 20;
const cpuRounds = 3;
const keys = 200;

const median = (values) => [...values].sort((x, y) => x - y)[Math.floor(values.length / 2)];
function percentile(values, p) {
  const s = [...values].sort((x, y) => x - y);
  return s[Math.min(s.length - 1, Math.ceil((s.length * p) / 100) - 1)];
}
const load = () => os.loadavg()[0].toFixed(1);

// ------------------------------------------------------------ CPU of the whole browser

// Seconds of CPU used so far by `root` and every process under it.
function treeCpuSeconds(root) {
  const parents = new Map();
  const times = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(pid, fields[1]);
      times.set(pid, Number(fields[11]) + Number(fields[12]));
    } catch (e) {
      // Gone meanwhile.
    }
  }
  const inside = new Set([String(root)]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (!inside.has(pid) && inside.has(parent)) {
        inside.add(pid);
        grew = true;
      }
    }
  }
  let ticks = 0;
  for (const pid of inside) ticks += times.get(pid) || 0;
  return ticks / 100; // clock ticks of 10 ms
}

async function cpuPercent(browser, seconds) {
  const before = treeCpuSeconds(browser.process.pid);
  const start = Date.now();
  await b.sleep(seconds * 1000);
  return (100 * (treeCpuSeconds(browser.process.pid) - before)) / ((Date.now() - start) / 1000);
}

// ------------------------------------------------------------ what a visit fetches

async function firstVisit(browser, url) {
  const page = await b.openPage(browser);
  const { Network } = page.client;
  await Network.enable();
  await Network.setCacheDisabled({ cacheDisabled: true });
  const bytes = new Map();
  Network.loadingFinished((e) => bytes.set(e.requestId, e.encodedDataLength));
  const decoded = new Map();
  Network.dataReceived((e) => decoded.set(e.requestId, (decoded.get(e.requestId) || 0) + e.dataLength));
  await page.goto(url);
  await b.until('the first frame', () => page.evaluate('velkardsStats.firstFrameMs !== null'));
  await b.until('the service worker', () => page.evaluate('navigator.serviceWorker.ready.then((r) => !!r.active)'));
  await b.sleep(500);
  const firstFrameMs = await page.evaluate('velkardsStats.firstFrameMs');
  await page.close();
  let wire = 0;
  let whole = 0;
  for (const [id, n] of bytes) {
    wire += n;
    whole += decoded.get(id) || 0;
  }
  return { firstFrameMs, wire, whole };
}

// ------------------------------------------------------------ key and touch to canvas

// Fighter 2 steps up and down, one key or touch at a time as a player plays.
// A fighter steps at most every 0.06 s (speed 2), counted in timer ticks: a
// key sooner than two ticks after the last step waits for the game's next
// allowed step, which the script runner shows the same. Spaced wider, each
// step is drawn at once, and the time from the event to the canvas is the
// browser's and the page's. The times from the event to the canvas;
// `counting` is called as the counted steps begin.
async function stepTimes(page, step, count = keys, counting = async () => {}) {
  // Fighter 2's first step up picks up the blade beside it, and the game
  // draws that step only after the pick-up's first tone (the speaker holds
  // the program while a tone plays, as on the PC): taken before counting.
  await step('up');
  await b.sleep(300);
  await step('down');
  await b.sleep(300);
  await page.evaluate('velkardsStats.keyToFrameMs = []; velkardsStats.keyTakenMs = []; 0');
  await counting();
  for (let i = 0; i < count; i++) {
    await step(i % 2 === 0 ? 'up' : 'down');
    await b.sleep(150 + (i % 7) * 9); // never in step with the timer ticks
  }
  await b.sleep(100);
  return page.evaluate('({ shown: velkardsStats.keyToFrameMs, taken: velkardsStats.keyTakenMs })');
}

const spread = (times) => `median ${median(times).toFixed(1)} ms, 99th percentile ` +
  `${percentile(times, 99).toFixed(1)} ms, slowest ${Math.max(...times).toFixed(1)} ms`;

// To the canvas, and of that the time until the page's handler had the event.
function describeTimes(times) {
  return `${spread(times.shown)} (${times.shown.length} of ${keys} drew a frame); ` +
    `until the page's handler: ${spread(times.taken)}`;
}

async function startRound(page, start) {
  await b.idle(page);
  await start('s');
  await b.idle(page);
  await start('TAB');
  await b.idle(page);
  await start('KPENTER');
  await b.idle(page);
  await b.sleep(2500); // the round's tones are over, the audio rests
}

async function main() {
  const { server, port } = await b.serve(site);
  const browser = await b.launch();
  const url = `http://127.0.0.1:${port}/`;
  console.log(`Chromium: ${(await (await browser.connect()).Browser.getVersion()).product}; ` +
    `${os.cpus().length} cores, load average ${load()} at the start`);
  try {
    // A first visit: nothing cached, no storage, no service worker yet.
    const firsts = [];
    let sizes = null;
    let sent = 0; // by the server: everything the visit fetched, its service worker's too
    for (let i = 0; i < visits; i++) {
      const own = await b.serve(site); // a new address: a new origin, nothing kept
      const sockets = new Set();
      own.server.on('connection', (socket) => sockets.add(socket));
      const visit = await firstVisit(browser, `http://127.0.0.1:${own.port}/`);
      sent = [...sockets].reduce((sum, socket) => sum + socket.bytesWritten, 0);
      own.server.close();
      own.server.closeAllConnections();
      firsts.push(visit.firstFrameMs);
      sizes = visit;
    }
    // The whole folder as a server sending gzip has it.
    let gzip = 0;
    for (const f of fs.readdirSync(site).filter((n) => !/\.(gz|br)$/.test(n))) {
      const packed = path.join(site, f + '.gz');
      gzip += fs.statSync(fs.existsSync(packed) ? packed : path.join(site, f)).size;
    }
    console.log(`first visit downloads ${(sizes.whole / 1024).toFixed(0)} KB: ` +
      `${(sizes.wire / 1024).toFixed(0)} KB over the wire from ./web (brotli; ` +
      `${(sent / 1024).toFixed(0)} KB with the service worker's and every header), ` +
      `the whole folder ${(gzip / 1024).toFixed(0)} KB as gzip`);
    console.log(`first frame, first visit: median ${median(firsts).toFixed(0)} ms, ` +
      `slowest ${Math.max(...firsts).toFixed(0)} ms (${visits} visits)`);

    const page = await b.openPage(browser, url);
    const laters = [];
    for (let i = 0; i < visits; i++) {
      await page.goto(url);
      laters.push(await b.until('the first frame', () => page.evaluate('velkardsStats.firstFrameMs')));
    }
    console.log(`first frame, later visits (from the service worker): median ${median(laters).toFixed(0)} ms, ` +
      `slowest ${Math.max(...laters).toFixed(0)} ms`);

    // The menu against about:blank, in turns, so that both see the same load.
    const menu = [];
    const blank = [];
    for (let round = 0; round < cpuRounds; round++) {
      await page.goto('about:blank');
      await b.sleep(3000);
      blank.push(await cpuPercent(browser, cpuSeconds));
      await page.goto(url);
      await b.idle(page);
      await b.sleep(3000); // the intro tune is over and its audio at rest
      menu.push(await cpuPercent(browser, cpuSeconds));
    }
    console.log(`whole browser while the menu waits: ${median(menu).toFixed(2)} % of a core; about:blank ` +
      `${median(blank).toFixed(2)} %; difference ${(median(menu) - median(blank)).toFixed(2)} points ` +
      `(medians of ${cpuRounds} x ${cpuSeconds} s; load average ${load()})`);

    await startRound(page, (k) => b.press(page, k));
    console.log(`whole browser during a round nobody plays: ${(await cpuPercent(browser, cpuSeconds)).toFixed(2)} % of a core`);
    const keyTimes = await stepTimes(page, (way) => b.press(page, way === 'up' ? 'KP8' : 'KP5'));
    console.log(`key event to canvas, desktop: ${describeTimes(keyTimes)}; load average ${load()}`);
    await page.close();

    // A phone, its CPU slowed four times as a mid-range phone's is.
    const phone = await b.openPage(browser);
    await b.emulateTouchScreen(phone, { width: 390, height: 844, scale: 3 });
    await phone.client.Emulation.setCPUThrottlingRate({ rate: 4 });
    await phone.goto(url);
    await b.until('the game to start', () => phone.evaluate('velkardsStats.frames > 0'));
    await b.idle(phone);
    const labels = { s: 'S', TAB: 'player 1 fire', KPENTER: 'player 2 fire' };
    await startRound(phone, (k) => b.tap(phone, labels[k]));
    // Touches as a touch screen's reach the page: made by Chromium's touch
    // emulator, sent at once.
    await b.touchesFromMouse(phone, true);
    const touchTimes = await stepTimes(phone, (way) => b.emulatedTap(phone, 'player 2 ' + way));
    await b.touchesFromMouse(phone, false);
    console.log(`touch to canvas, phone at 4x CPU slowdown: ${describeTimes(touchTimes)}; load average ${load()}`);
    // Input.dispatchTouchEvent: Chromium holds each of these touches until the
    // page's next frame is committed (up to a display refresh) before it sends
    // it on; the page's part is the same.
    const heldTimes = await stepTimes(phone, (way) => b.tap(phone, 'player 2 ' + way));
    console.log(`the same through Input.dispatchTouchEvent: ${describeTimes(heldTimes)}; load average ${load()}`);
    await phone.close();

    const { default: lighthouse } = await import(pathToFileURL(require.resolve('lighthouse')).href);
    const { lhr } = await lighthouse(url, {
      port: browser.port, output: 'json', logLevel: 'error',
      onlyCategories: ['performance', 'accessibility', 'best-practices'],
    });
    const score = (c) => Math.round(lhr.categories[c].score * 100);
    console.log(`lighthouse ${lhr.lighthouseVersion} (${lhr.configSettings.formFactor}, simulated slow 4G and ` +
      `4x CPU): performance ${score('performance')}, accessibility ${score('accessibility')}, ` +
      `best practices ${score('best-practices')}`);
  } finally {
    await browser.close();
    server.close();
  }
}

module.exports = { median, percentile, spread, load, stepTimes, startRound };

if (require.main === module) {
  main().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}
