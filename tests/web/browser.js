// SPDX-License-Identifier: GPL-3.0-or-later
// The page in Debian's headless Chromium, driven over the DevTools protocol,
// served from build/web on 127.0.0.1. Shared by the browser tests and the
// browser benchmarks.
'use strict';

const CDP = require('chrome-remote-interface');
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const { createServer } = require('../../src/hosts/web/page/serve.js');

// The page's own server (what ./web runs) for `folder` on 127.0.0.1 and a
// port of the system's choosing.
function serve(folder) {
  const server = createServer(folder);
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, port: server.address().port }));
  });
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Waits until `test` returns something true, asking every `everyMs`; a
// generous `timeoutMs` is only the backstop for a page that never gets there.
async function until(what, test, timeoutMs = 15000, everyMs = 50) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(everyMs);
  }
}

// Starts Chromium with a profile of its own; `profile` reuses one (a reload
// after closing the browser keeps what the page stored).
async function launch(options = {}) {
  const profile = options.profile || fs.mkdtempSync(path.join(os.tmpdir(), 'velkards-chromium-'));
  const args = [
    '--headless',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-default-apps',
    '--mute-audio',
    '--remote-debugging-address=127.0.0.1',
    '--remote-debugging-port=0',
    '--user-data-dir=' + profile,
    ...(options.extraArgs || []),
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  args.push('about:blank');
  const chromium = spawn(options.executable || '/usr/bin/chromium', args, {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  chromium.stderr.on('data', (d) => (stderr += d));
  const portFile = path.join(profile, 'DevToolsActivePort');
  let port;
  try {
    port = await until('Chromium to listen', () => {
      if (chromium.exitCode !== null) throw new Error('Chromium ended: ' + stderr);
      if (!fs.existsSync(portFile)) return null;
      const first = fs.readFileSync(portFile, 'utf8').split('\n')[0];
      return first ? Number(first) : null;
    }, 30000);
  } catch (e) {
    chromium.kill('SIGKILL');
    throw e;
  }
  return {
    process: chromium,
    profile,
    port,
    // A session with the browser itself (not a page), for what only it knows.
    async connect() {
      const version = await CDP.Version({ host: '127.0.0.1', port });
      return CDP({ host: '127.0.0.1', port, target: version.webSocketDebuggerUrl });
    },
    async close() {
      if (chromium.exitCode === null) {
        const ended = new Promise((resolve) => chromium.once('exit', resolve));
        chromium.kill('SIGTERM');
        await Promise.race([ended, sleep(5000)]);
        if (chromium.exitCode === null) chromium.kill('SIGKILL');
      }
    },
  };
}

// A new tab on `url`, with what the page says on its console collected.
async function openPage(browser, url) {
  const target = await CDP.New({ host: '127.0.0.1', port: browser.port, url: 'about:blank' });
  const client = await CDP({ host: '127.0.0.1', port: browser.port, target });
  const { Page, Runtime, Log, Emulation } = client;
  const problems = [];
  Runtime.consoleAPICalled((e) => { if (process.env.DEBUG) console.log(e.type, e.args.map((a) => a.value).join(" "));
    if (e.type === 'error' || e.type === 'assert') {
      problems.push('console.' + e.type + ': ' + e.args.map((a) => a.value || a.description).join(' '));
    }
  });
  Runtime.exceptionThrown((e) => problems.push('exception: ' + JSON.stringify(e.exceptionDetails)));
  Log.entryAdded((e) => {
    if (e.entry.level === 'error') problems.push('log: ' + e.entry.text + ' ' + (e.entry.url || ''));
  });
  await Promise.all([Page.enable(), Runtime.enable(), Log.enable()]);
  // The page thinks it has the focus, as a window in front would.
  await Emulation.setFocusEmulationEnabled({ enabled: true });
  const page = {
    client,
    target,
    problems,
    async goto(to) {
      const loaded = Page.loadEventFired();
      await Page.navigate({ url: to });
      await loaded;
    },
    async reload() {
      const loaded = Page.loadEventFired();
      await Page.reload({ ignoreCache: true });
      await loaded;
    },
    async evaluate(expression) {
      const r = await Runtime.evaluate({ expression, awaitPromise: true, returnByValue: true });
      if (r.exceptionDetails) throw new Error('evaluate failed: ' + JSON.stringify(r.exceptionDetails));
      return r.result.value;
    },
    close() {
      return client.close().then(() => CDP.Close({ host: '127.0.0.1', port: browser.port, id: target.id }));
    },
  };
  if (url) await page.goto(url);
  return page;
}

// DOM key events as a keyboard sends them: KeyboardEvent.code and .key.
const keyTable = {
  TAB: { code: 'Tab', key: 'Tab', vk: 9 },
  ENTER: { code: 'Enter', key: 'Enter', vk: 13, text: '\r' },
  ESC: { code: 'Escape', key: 'Escape', vk: 27 },
  SPACE: { code: 'Space', key: ' ', vk: 32, text: ' ' },
  BACKSPACE: { code: 'Backspace', key: 'Backspace', vk: 8 },
  UP: { code: 'ArrowUp', key: 'ArrowUp', vk: 38 },
  DOWN: { code: 'ArrowDown', key: 'ArrowDown', vk: 40 },
  KPENTER: { code: 'NumpadEnter', key: 'Enter', vk: 13, text: '\r', location: 3 },
  KP5: { code: 'Numpad5', key: '5', vk: 101, text: '5', location: 3 },
  KP8: { code: 'Numpad8', key: '8', vk: 104, text: '8', location: 3 },
  F1: { code: 'F1', key: 'F1', vk: 112 },
};

function keyOf(name) {
  if (keyTable[name]) return keyTable[name];
  if (/^[a-zA-Z]$/.test(name)) {
    const upper = name.toUpperCase();
    return { code: 'Key' + upper, key: name.toLowerCase(), vk: upper.charCodeAt(0), text: name.toLowerCase() };
  }
  if (/^[0-9]$/.test(name)) return { code: 'Digit' + name, key: name, vk: name.charCodeAt(0), text: name };
  throw new Error('no key named ' + name);
}

async function keyEvent(page, name, type) {
  const k = keyOf(name);
  await page.client.Input.dispatchKeyEvent({
    type: type === 'down' ? (k.text ? 'keyDown' : 'rawKeyDown') : 'keyUp',
    code: k.code,
    key: k.key,
    windowsVirtualKeyCode: k.vk,
    nativeVirtualKeyCode: k.vk,
    text: type === 'down' ? k.text : undefined,
    location: k.location || 0,
  });
}

// Until the game has done all it can with the keys so far and waits for the
// next, as velkards-script runs each of its commands.
function idle(page) {
  return until('the game to wait for a key', () => page.evaluate('velkardsStats.waitingForKey'));
}

async function press(page, name) {
  await idle(page);
  await keyEvent(page, name, 'down');
  await keyEvent(page, name, 'up');
}

async function type(page, text) {
  for (const c of text) await press(page, c === ' ' ? 'SPACE' : c);
}

// The canvas as colour numbers 0-3, one character each, row by row; "?" for a
// colour outside the palette.
const readCanvas = `(() => {
  const c = document.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, 320, 200).data;
  const palette = { '0,0,0': '0', '85,255,255': '1', '255,85,255': '2', '255,255,255': '3' };
  let s = '';
  for (let i = 0; i < d.length; i += 4) s += palette[d[i] + ',' + d[i + 1] + ',' + d[i + 2]] || '?';
  return s;
})()`;

// A PNG the script runner wrote, decoded by the page's own browser, in the
// form readCanvas gives.
async function pngPixels(page, file) {
  const data = fs.readFileSync(file).toString('base64');
  return page.evaluate(`new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => {
      const c = document.createElement('canvas');
      c.width = 320; c.height = 200;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const d = g.getImageData(0, 0, 320, 200).data;
      const palette = { '0,0,0': '0', '85,255,255': '1', '255,85,255': '2', '255,255,255': '3' };
      let s = '';
      for (let i = 0; i < d.length; i += 4) s += palette[d[i] + ',' + d[i + 1] + ',' + d[i + 2]] || '?';
      resolve(s);
    };
    img.onerror = () => reject(new Error('bad PNG'));
    img.src = 'data:image/png;base64,${data}';
  })`);
}

// ------------------------------------------------------------ touch

// A phone or a tablet: its screen, and a touch screen for a finger or more.
async function emulateTouchScreen(page, { width, height, scale, mobile = true }) {
  const { Emulation } = page.client;
  await Emulation.setDeviceMetricsOverride({ width, height, deviceScaleFactor: scale, mobile });
  await Emulation.setTouchEmulationEnabled({ enabled: true, maxTouchPoints: 5 });
}

// The middle of the control named `label` (its aria-label), in page pixels.
async function controlAt(page, label) {
  const at = await page.evaluate(`(() => {
    const e = document.querySelector('[aria-label=' + ${JSON.stringify(JSON.stringify(label))} + ']');
    if (!e) return null;
    const r = e.getBoundingClientRect();
    return r.width > 0 && r.height > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
  })()`);
  if (!at) throw new Error('no visible control named "' + label + '"');
  return at;
}

// Fingers on the screen: `points` is every finger touching after this event,
// as the touch screen reports them ({ x, y, id }).
function touchEvent(page, type, points) {
  return page.client.Input.dispatchTouchEvent({
    type,
    touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id, radiusX: 4, radiusY: 4, force: 1 })),
  });
}

// A tap on a control, once the game waits for a key.
async function tap(page, label) {
  await idle(page);
  const at = await controlAt(page, label);
  await touchEvent(page, 'touchStart', [{ ...at, id: 1 }]);
  await touchEvent(page, 'touchEnd', []);
}

// Has Chromium's touch emulator make touches from mouse presses, as DevTools'
// device mode does: the browser sends such a touch to the page at once, as
// it does a touch screen's. (Input.dispatchTouchEvent, which tap() uses,
// first waits for the page's next frame to be committed.)
function touchesFromMouse(page, on) {
  return page.client.Emulation.setEmitTouchEventsForMouse({ enabled: on, configuration: 'mobile' });
}

// A tap on a control through the touch emulator (touchesFromMouse on). The
// emulator takes the mouse events and never answers for them, so they are
// not waited for; the page sees the touch begin and, `heldMs` later, end.
async function emulatedTap(page, label, heldMs = 40) {
  await idle(page);
  const at = await controlAt(page, label);
  const mouse = (type, buttons) => page.client.Input.dispatchMouseEvent({
    type, x: at.x, y: at.y, button: 'left', buttons, clickCount: 1,
  }).catch(() => {});
  mouse('mousePressed', 1);
  await sleep(heldMs);
  mouse('mouseReleased', 0);
}

module.exports = {
  idle, serve, launch, openPage, until, sleep, press, keyEvent, type, readCanvas, pngPixels,
  emulateTouchScreen, controlAt, touchEvent, tap, touchesFromMouse, emulatedTap,
};
