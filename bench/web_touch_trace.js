// SPDX-License-Identifier: GPL-3.0-or-later
// Where a touch's time goes on bench/web_page.js's phone (390 x 844 at 3x, the
// CPU slowed 4 times), read from Chromium's own trace: touches sent through
// Input.dispatchTouchEvent and through the touch emulator, each split into the
// time the browser held it before sending it to the page's renderer, the
// renderer until the page's handler had it, and the handler to the frame on
// the canvas; for the held touches, what the browser was waiting for.
//
//   node bench/web_touch_trace.js SITE_DIR   (bash bench/web.sh trace builds and runs it)
'use strict';

const path = require('path');
const b = require('../tests/web/browser.js');
const { median, percentile, spread, load, stepTimes, startRound } = require('./web_page.js');

const site = path.resolve(process.argv[2] || 'build/web');
const touches = 60;

const categories = ['devtools.timeline', 'toplevel', 'input', 'latencyInfo', 'benchmark', 'mojom'];

// The trace of the counted steps, as a list of its events.
async function traced(page, step) {
  const events = [];
  page.client.Tracing.dataCollected(({ value }) => events.push(...value));
  const times = await stepTimes(page, step, touches, () =>
    page.client.Tracing.start({ traceConfig: { includedCategories: categories }, transferMode: 'ReportEvents' }));
  const complete = new Promise((resolve) => page.client.Tracing.tracingComplete(resolve));
  await page.client.Tracing.end();
  await complete;
  return { events, times };
}

// Each touch: made (its time stamp), sent on to the renderer, in the page's
// pointerdown handler; and whether the browser first had an answer from the
// renderer's compositor (the commit of the page's next frame it waits for).
function touchesIn(events) {
  const sorted = (keep) => events.filter(keep).sort((x, y) => x.ts - y.ts);
  const made = sorted((e) => e.name === 'InputLatency::TouchStart' && (e.ph === 'b' || e.ph === 'S'));
  const sent = sorted((e) => e.name === 'RenderWidgetHostInputEventRouter::ForwardEmulatedTouchEvent');
  const handled = sorted((e) => e.name === 'EventDispatch' && e.args.data && e.args.data.type === 'pointerdown');
  const answers = sorted((e) => e.name === 'Receive mojo reply' && e.pid === (made[0] || {}).pid &&
    JSON.stringify(e.args || {}).includes('blink.mojom.WidgetCompositor'));
  const out = [];
  for (const touch of made) {
    const on = sent.find((e) => e.ts >= touch.ts);
    const handler = on && handled.find((e) => e.ts >= on.ts);
    if (!handler) continue;
    out.push({
      heldMs: (on.ts - touch.ts) / 1000,
      toHandlerMs: (handler.ts - on.ts) / 1000,
      waitedForFrame: answers.some((e) => e.ts >= touch.ts && e.ts <= on.ts),
    });
  }
  return out;
}

function report(what, { events, times }) {
  const seen = touchesIn(events);
  const page = times.shown.map((shown, i) => shown - times.taken[i]);
  const waited = seen.filter((t) => t.waitedForFrame);
  console.log(`${what}, ${seen.length} touches traced:`);
  console.log(`  held by the browser before the renderer had it: ${spread(seen.map((t) => t.heldMs))}; ` +
    `${waited.length} waited for the page's next frame to be committed` +
    (waited.length ? ` (those: median ${median(waited.map((t) => t.heldMs)).toFixed(1)} ms, ` +
      `99th percentile ${percentile(waited.map((t) => t.heldMs), 99).toFixed(1)} ms)` : ''));
  console.log(`  the renderer until the page's handler: ${spread(seen.map((t) => t.toHandlerMs))}`);
  console.log(`  the page's handler to the frame on the canvas: ${spread(page)}`);
  console.log(`  the whole, from the touch's time stamp, while traced: ${spread(times.shown)}`);
}

async function main() {
  const { server, port } = await b.serve(site);
  const browser = await b.launch();
  try {
    const phone = await b.openPage(browser);
    await b.emulateTouchScreen(phone, { width: 390, height: 844, scale: 3 });
    await phone.client.Emulation.setCPUThrottlingRate({ rate: 4 });
    await phone.goto(`http://127.0.0.1:${port}/`);
    await b.until('the game to start', () => phone.evaluate('velkardsStats.frames > 0'));
    const labels = { s: 'S', TAB: 'player 1 fire', KPENTER: 'player 2 fire' };
    await startRound(phone, (k) => b.tap(phone, labels[k]));
    console.log(`load average ${load()} at the start`);
    report('Input.dispatchTouchEvent', await traced(phone, (way) => b.tap(phone, 'player 2 ' + way)));
    await b.touchesFromMouse(phone, true);
    report('the touch emulator', await traced(phone, (way) => b.emulatedTap(phone, 'player 2 ' + way)));
    await b.touchesFromMouse(phone, false);
    console.log(`load average ${load()} at the end`);
    await phone.close();
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
