// SPDX-License-Identifier: GPL-3.0-or-later
// The page on a phone and a tablet, in headless Chromium with a touch screen:
// the on-screen controls play whole matches as the keys do (every picture
// checked against velkards-script's frame for the same keys), the page keeps
// still under the fingers, and once visited it plays with no network, a new
// build coming in whole.
//
//   node phone_test.js SITE_DIR VELKARDS_SCRIPT DATA_DIR ARENAS_DIR BUILT_DIR
// (BUILT_DIR: the build's files before finish_site.js named them)
'use strict';

const fs = require('fs');
const path = require('path');
const b = require('./browser.js');
const t = require('./checks.js').suite('phone');
const { finish } = require('../../src/hosts/web/page/finish_site.js');

const { site, work, clock, check, assert, runScript, expectFrame } = t;
const built = process.argv[6] ? path.resolve(process.argv[6]) : null;

const phone = { width: 390, height: 844, scale: 3 };
const tablet = { width: 1180, height: 820, scale: 2 };
const desktop = { width: 1280, height: 900, scale: 1, mobile: false };

const padLabels = ['up', 'down', 'left', 'right', 'fire'].flatMap((c) => [1, 2].map((p) => `player ${p} ${c}`));
const keyLabels = ['S', 'P', 'I', 'E', 'L', 'X', 'N', 'Q', 'V', 'G', 'T', 'A', 'Space', 'Enter', 'Esc', 'keyboard'];

async function openOn(browser, port, screen, query = '') {
  const page = await b.openPage(browser);
  if (screen.mobile === false) {
    await page.client.Emulation.setDeviceMetricsOverride({
      width: screen.width, height: screen.height, deviceScaleFactor: screen.scale, mobile: false,
    });
  } else {
    await b.emulateTouchScreen(page, screen);
  }
  await page.goto(`http://127.0.0.1:${port}/?clock=${clock}${query}`);
  await b.until('the game to start', () => page.evaluate('velkardsStats.frames > 0'));
  return page;
}

// Where each named thing is on the page: label -> its box, null if unseen.
function boxes(page, labels) {
  return page.evaluate(`(() => {
    const out = {};
    for (const label of ${JSON.stringify(labels)}) {
      const e = label.startsWith('#') ? document.querySelector(label)
        : document.querySelector('[aria-label=' + JSON.stringify(label) + ']');
      const r = e && e.getBoundingClientRect();
      out[label] = r && r.width > 0 && r.height > 0
        ? { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height } : null;
    }
    return out;
  })()`);
}

const overlaps = (a, c) => a.left < c.right && c.left < a.right && a.top < c.bottom && c.top < a.bottom;

// The screen's layout: every control there, none over the picture, the
// picture in whole device pixels, nothing to scroll.
async function checkLayout(page, screen, labels) {
  const found = await boxes(page, ['#frame', ...labels]);
  const missing = labels.filter((l) => !found[l]);
  assert(missing.length === 0, 'not shown: ' + missing.join(', '));
  const picture = found['#frame'];
  const covering = labels.filter((l) => overlaps(found[l], picture));
  assert(covering.length === 0, 'over the picture: ' + covering.join(', '));
  const across = (picture.width * screen.scale) / 320;
  assert(Number.isInteger(across) && Math.abs((picture.height * screen.scale) / 200 - across) < 1e-9,
    'the picture is not in whole pixels: ' + picture.width + ' x ' + picture.height);
  const outside = labels.filter((l) => found[l].left < 0 || found[l].top < 0 ||
    found[l].right > screen.width + 0.5 || found[l].bottom > screen.height + 0.5);
  assert(outside.length === 0, 'off the screen: ' + outside.join(', '));
  const scroll = await page.evaluate('[document.scrollingElement.scrollHeight, innerHeight, scrollY]');
  assert(scroll[0] <= scroll[1] && scroll[2] === 0, 'the page scrolls: ' + scroll);
  return found;
}

async function main() {
  const { server, port } = await b.serve(site);
  const browser = await b.launch();
  const pages = [];
  const servers = [server];
  try {
    const intro = ['wait 6'];
    const menu = runScript('menu', [...intro, 'shot menu.png', 'key P', 'wait 1', 'shot params.png']);

    // ------------------------------------------------------------ layouts
    await check('on a phone the controls show below the picture, none over it, and nothing scrolls', async () => {
      const page = await openOn(browser, port, phone);
      pages.push(page);
      await expectFrame(page, path.join(menu, 'menu.png'), 'the menu');
      const found = await checkLayout(page, phone, [...padLabels, ...keyLabels]);
      assert(padLabels.every((l) => found[l].top >= found['#frame'].bottom), 'a pad is not below the picture');
      assert(found['player 1 fire'].right <= found['player 2 left'].left ||
        found['player 1 left'].right <= found['player 2 right'].left, 'player 1 is not on the left');
    });
    await check('on a tablet held across, player 1 plays left of the picture and player 2 right', async () => {
      const page = await openOn(browser, port, tablet);
      pages.push(page);
      await expectFrame(page, path.join(menu, 'menu.png'), 'the menu');
      const found = await checkLayout(page, tablet, [...padLabels, ...keyLabels]);
      const pad = (p) => ['up', 'down', 'left', 'right', 'fire'].map((c) => found[`player ${p} ${c}`]);
      assert(pad(1).every((r) => r.right <= found['#frame'].left), 'player 1\'s pad is not left of the picture');
      assert(pad(2).every((r) => r.left >= found['#frame'].right), 'player 2\'s pad is not right of the picture');
    });
    await check('on a desktop without touch nothing of the controls shows', async () => {
      const page = await openOn(browser, port, desktop);
      pages.push(page);
      const found = await boxes(page, [...padLabels, ...keyLabels]);
      const shown = Object.keys(found).filter((l) => found[l]);
      assert(shown.length === 0, 'shown: ' + shown.join(', '));
      assert(!(await page.evaluate('document.documentElement.classList.contains("touch")')), 'laid out for touch');
    });
    await check('?touch=1 shows the controls on a desktop, ?touch=0 hides them on a phone', async () => {
      const on = await openOn(browser, port, desktop, '&touch=1');
      pages.push(on);
      const found = await boxes(on, [...padLabels, ...keyLabels]);
      assert(Object.values(found).every(Boolean), 'not all shown with ?touch=1');
      const off = await openOn(browser, port, phone, '&touch=0');
      pages.push(off);
      const gone = await boxes(off, [...padLabels, ...keyLabels]);
      assert(Object.values(gone).every((r) => r === null), 'shown with ?touch=0');
    });
    await check('against the computer only the person\'s controls show', async () => {
      for (const [query, shown, gone] of [['&opponent=normal', 1, 2], ['&opponent=hard&opponent_side=1', 2, 1]]) {
        const page = await openOn(browser, port, tablet, query);
        pages.push(page);
        const found = await boxes(page, [`player ${shown} fire`, `player ${gone} fire`, `player ${gone} up`, 'S']);
        assert(found[`player ${shown} fire`] && found.S, query + ': the person\'s controls are not shown');
        assert(!found[`player ${gone} fire`] && !found[`player ${gone} up`], query + ': the computer\'s side has controls');
        await checkLayout(page, tablet, [`player ${shown} fire`, 'S']);
      }
    });
    await check('a keyboard used on a touch screen puts the controls away', async () => {
      const page = await openOn(browser, port, tablet);
      pages.push(page);
      assert((await boxes(page, ['player 1 fire']))['player 1 fire'], 'no controls to begin with');
      await b.press(page, 'p');
      await b.until('the controls to go', async () => (await boxes(page, ['player 1 fire']))['player 1 fire'] === null);
    });

    // ------------------------------------------------------------ a whole match
    const matchScript = [
      ...intro,
      'key P', 'wait 1', ...new Array(5).fill(['key P', 'wait 0.3']).flat(), 'shot points.png',
      'key SPACE', 'wait 1', 'key S', 'wait 1', 'shot round.png',
      'down TAB', 'down KPENTER', 'up TAB', 'up KPENTER', 'wait 1', 'shot started.png',
      'down D', 'up D', 'down F', 'up F', 'wait 0.3', 'key KP5', 'wait 0.3', 'key TAB', 'wait 4', 'shot hit.png',
      'key SPACE', 'wait 2', 'shot result.png',
      'key SPACE', 'wait 1', 'shot menu-after.png',
    ];
    const match = runScript('match', matchScript);
    await check('a whole match played by touch alone, two fingers at once, as the keys play it', async () => {
      const page = await openOn(browser, port, phone);
      pages.push(page);
      await expectFrame(page, path.join(menu, 'menu.png'), 'the menu');
      await b.tap(page, 'P');
      for (let i = 0; i < 5; i++) await b.tap(page, 'P');
      await expectFrame(page, path.join(match, 'points.png'), 'one point to win');
      await b.tap(page, 'Space');
      await b.tap(page, 'S');
      await expectFrame(page, path.join(match, 'round.png'), 'the round');
      // Both players ready at once: player 1's finger still down as player 2's comes.
      await b.idle(page);
      const fire1 = await b.controlAt(page, 'player 1 fire');
      const fire2 = await b.controlAt(page, 'player 2 fire');
      await b.touchEvent(page, 'touchStart', [{ ...fire1, id: 1 }]);
      await b.touchEvent(page, 'touchStart', [{ ...fire1, id: 1 }, { ...fire2, id: 2 }]);
      await b.touchEvent(page, 'touchEnd', [{ ...fire2, id: 2 }]);
      await b.touchEvent(page, 'touchEnd', []);
      await expectFrame(page, path.join(match, 'started.png'), 'both players ready');
      // A finger sliding from down to right, as on a real pad.
      await b.idle(page);
      const down1 = await b.controlAt(page, 'player 1 down');
      const right1 = await b.controlAt(page, 'player 1 right');
      await b.touchEvent(page, 'touchStart', [{ ...down1, id: 3 }]);
      await b.touchEvent(page, 'touchMove', [{ ...right1, id: 3 }]);
      await b.touchEvent(page, 'touchEnd', []);
      await b.sleep(300);
      await b.tap(page, 'player 2 down');
      await b.sleep(300);
      await b.tap(page, 'player 1 fire');
      await expectFrame(page, path.join(match, 'hit.png'), 'the hit');
      await b.tap(page, 'Space');
      await expectFrame(page, path.join(match, 'result.png'), 'the match\'s result');
      await b.tap(page, 'Space');
      await expectFrame(page, path.join(match, 'menu-after.png'), 'the menu after the match');
    });

    // Alone against the computer on a phone: the person's side by touch, the
    // computer's without controls; its win as the script runner draws it.
    const passive = [];
    for (let i = 0; i < 120; i++) passive.push('wait 1', 'key TAB');
    const computer = runScript('computer', [...intro, 'key S', ...passive, 'shot result.png'], {},
      ['--opponent', 'normal']);
    await check('a person alone plays a whole match against the computer by touch', async () => {
      const page = await openOn(browser, port, phone, '&opponent=normal');
      pages.push(page);
      const found = await boxes(page, ['player 1 fire', 'player 2 fire']);
      assert(found['player 1 fire'] && !found['player 2 fire'], 'the computer\'s side has controls, or the person\'s none');
      await expectFrame(page, path.join(menu, 'menu.png'), 'the menu');
      await b.tap(page, 'S');
      const wanted = await b.pngPixels(page, path.join(computer, 'result.png'));
      const result = (pixels) => pixels.slice(88 * 320, 112 * 320) + pixels.slice(192 * 320);
      const until = Date.now() + 150000;
      let won = false;
      while (!won && Date.now() < until) {
        won = result(await page.evaluate(b.readCanvas)) === result(wanted);
        if (!won) {
          await b.tap(page, 'player 1 fire');
          await b.sleep(500);
        }
      }
      assert(won, 'the computer\'s win never showed');
      await b.tap(page, 'Space');
      await expectFrame(page, path.join(menu, 'menu.png'), 'the menu after the match');
    });

    const save = runScript('save', [...intro, 'key E', 'wait 1', 'key S', 'wait 0.5', 'type TOUCH1', 'key ENTER',
      'wait 2', 'shot saved.png']);
    await check('a name typed with the device\'s keyboard saves an arena', async () => {
      const page = await openOn(browser, port, phone);
      pages.push(page);
      await expectFrame(page, path.join(menu, 'menu.png'), 'the menu');
      await b.tap(page, 'E');
      await b.tap(page, 'S');
      await b.tap(page, 'keyboard');
      const focused = await page.evaluate('document.activeElement.id');
      assert(focused === 'name-keys', 'the device\'s keyboard has no field: ' + focused);
      await b.idle(page);
      await page.client.Input.insertText({ text: 'TOUCH1' });
      await b.idle(page);
      await page.client.Input.dispatchKeyEvent({ type: 'keyDown', key: 'Enter', code: 'Enter',
        windowsVirtualKeyCode: 13, text: '\r' });
      await page.client.Input.dispatchKeyEvent({ type: 'keyUp', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });
      await expectFrame(page, path.join(save, 'saved.png'), 'the editor after the save');
      const stored = await page.evaluate(`new Promise((resolve) => {
        const open = indexedDB.open('/arenas');
        open.onsuccess = () => {
          const get = open.result.transaction(['FILE_DATA']).objectStore('FILE_DATA').get('/arenas/TOUCH1.VLK');
          get.onsuccess = () => resolve(get.result ? Array.from(get.result.contents) : null);
        };
      })`);
      const wanted = fs.readFileSync(path.join(save, 'TOUCH1.VLK'));
      assert(stored && Buffer.from(stored).equals(wanted), 'the storage does not hold the arena the desktop game writes');
    });

    await check('the page neither scrolls, zooms nor opens a menu under the fingers', async () => {
      const page = await openOn(browser, port, phone);
      pages.push(page);
      await expectFrame(page, path.join(menu, 'menu.png'), 'the menu');
      const at = await b.controlAt(page, "The game's screen: click it to play");
      const pad = await b.controlAt(page, 'player 2 up');
      // A finger dragged up over the picture and over a pad, two spread apart
      // over the picture, a double tap.
      const drag = async (from, dx, dy) => {
        for (let i = 0; i <= 10; i++) {
          await b.touchEvent(page, i === 0 ? 'touchStart' : 'touchMove', [{ x: from.x + i * dx, y: from.y + i * dy, id: 1 }]);
          await b.sleep(16);
        }
        await b.touchEvent(page, 'touchEnd', []);
      };
      await drag({ x: at.x, y: at.y + 60 }, 0, -30);
      await drag(pad, 8, -30);
      for (let i = 0; i <= 10; i++) {
        await b.touchEvent(page, i === 0 ? 'touchStart' : 'touchMove',
          [{ x: at.x - 10 - i * 10, y: at.y, id: 1 }, { x: at.x + 10 + i * 10, y: at.y, id: 2 }]);
        await b.sleep(16);
      }
      await b.touchEvent(page, 'touchEnd', []);
      for (let i = 0; i < 2; i++) {
        await b.touchEvent(page, 'touchStart', [{ ...at, id: 1 }]);
        await b.touchEvent(page, 'touchEnd', []);
        await b.sleep(80);
      }
      await b.sleep(500);
      const still = await page.evaluate('[scrollX, scrollY, visualViewport.scale, visualViewport.offsetTop]');
      assert(still[0] === 0 && still[1] === 0 && still[2] === 1 && still[3] === 0, 'the page moved: ' + still);
      const menuOpened = await page.evaluate(`(() => {
        const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
        return document.getElementById('screen').dispatchEvent(e);
      })()`);
      assert(!menuOpened, 'a long press opens the browser\'s menu');
      await expectFrame(page, path.join(menu, 'menu.png'), 'the menu, untouched');
    });

    // ------------------------------------------------------------ offline
    await check('after one visit the page starts and plays with no network', async () => {
      const own = await b.serve(site);
      servers.push(own.server);
      const page = await b.openPage(browser);
      pages.push(page);
      const url = `http://127.0.0.1:${own.port}/?clock=${clock}`;
      await page.goto(url);
      await b.until('the service worker to take the page', () => page.evaluate('!!navigator.serviceWorker.controller'));
      own.server.close();
      own.server.closeAllConnections();
      const reachable = await new Promise((resolve) => {
        require('http').get(`http://127.0.0.1:${own.port}/`, () => resolve(true)).on('error', () => resolve(false));
      });
      assert(!reachable, 'the server still answers');
      await page.goto(url);
      await b.until('the game to start', () => page.evaluate('velkardsStats.frames > 0'));
      await expectFrame(page, path.join(menu, 'menu.png'), 'the menu, offline');
      await b.press(page, 'p');
      await expectFrame(page, path.join(menu, 'params.png'), 'the parameters screen, offline');
      assert((await page.evaluate('velkardsStats.storage')) === true, 'the arenas are not kept offline');
    });

    await check('a new build replaces the kept one whole, never mixing their files', async () => {
      assert(built, 'no BUILT_DIR given');
      const source = path.join(work, 'built');
      const served = path.join(work, 'site');
      fs.cpSync(built, source, { recursive: true });
      const first = finish(source, served);
      const own = await b.serve(served);
      servers.push(own.server);
      const url = `http://127.0.0.1:${own.port}/?clock=${clock}`;
      const cached = (page) => page.evaluate(`caches.keys().then(async (names) => {
        const out = {};
        for (const n of names) {
          const c = await caches.open(n);
          out[n] = (await c.keys()).map((r) => new URL(r.url).pathname.slice(1)).sort();
        }
        return out;
      })`);
      const loaded = (page) => page.evaluate(`performance.getEntriesByType('resource')
        .map((e) => new URL(e.name)).filter((u) => u.origin === location.origin).map((u) => u.pathname.slice(1))`);
      const wholeBuild = async (page, build, what) => {
        const want = ['', 'manifest.webmanifest', ...Object.values(build.names)].sort();
        const kept = await cached(page);
        assert(JSON.stringify(Object.keys(kept)) === JSON.stringify(['velkards-' + build.build]) &&
          JSON.stringify(kept['velkards-' + build.build]) === JSON.stringify(want),
        what + ': the cache holds ' + JSON.stringify(kept));
        const foreign = (await loaded(page)).filter((f) => f !== 'sw.js' && !want.includes(f));
        assert(foreign.length === 0, what + ': the page loaded files of another build: ' + foreign.join(', '));
      };

      let page = await b.openPage(browser);
      pages.push(page);
      await page.goto(url);
      await b.until('the service worker to take the page', () => page.evaluate('!!navigator.serviceWorker.controller'));
      await b.until('the first build kept', async () => Object.keys(await cached(page)).length === 1);
      await wholeBuild(page, first, 'the first build');

      // A rebuilt page: its page.js changed.
      fs.appendFileSync(path.join(source, 'page.js'), '\nwindow.velkardsBuild = 2;\n');
      const second = finish(source, served);
      assert(second.build !== first.build && second.names['page.js'] !== first.names['page.js'], 'the build is the same');
      await page.goto(url);
      await b.until('the offer of the new build', () => page.evaluate('!document.getElementById("update").hidden'), 20000);
      assert((await page.evaluate('window.velkardsBuild')) === undefined, 'the open page mixes in the new build');
      await expectFrame(page, path.join(menu, 'menu.png'), 'the menu of the first build');
      await page.evaluate('document.getElementById("update-now").click(); 0');
      await b.until('the new build', async () => {
        try {
          return (await page.evaluate('window.velkardsBuild === 2 && velkardsStats.frames > 0')) === true;
        } catch (e) {
          return false; // the page is being replaced
        }
      }, 20000);
      await b.until('the old build gone', async () => Object.keys(await cached(page)).length === 1);
      await wholeBuild(page, second, 'the second build');
      await expectFrame(page, path.join(menu, 'menu.png'), 'the menu of the second build');

      // Another, taken when the page is next opened.
      fs.appendFileSync(path.join(source, 'page.js'), 'window.velkardsBuild = 3;\n');
      const third = finish(source, served);
      await page.goto(url);
      await b.until('the new build waiting', () => page.evaluate('!document.getElementById("update").hidden'), 20000);
      await page.close();
      pages.splice(pages.indexOf(page), 1);
      page = await b.openPage(browser);
      pages.push(page);
      await page.goto(url);
      await b.until('the third build', () => page.evaluate('window.velkardsBuild === 3 && velkardsStats.frames > 0'));
      await b.until('the old build gone', async () => Object.keys(await cached(page)).length === 1);
      await wholeBuild(page, third, 'the third build');
    });

    await t.consolesQuiet(pages);
  } finally {
    await t.closeAll(pages, browser, servers);
  }
}

t.run(main);
