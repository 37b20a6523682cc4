// SPDX-License-Identifier: GPL-3.0-or-later
// The game's page in headless Chromium: what a player sees and keeps there is
// what the desktop game shows and keeps. Every picture is checked pixel for
// pixel against the frame velkards-script draws for the same moment.
//
//   node browser_test.js SITE_DIR VELKARDS_SCRIPT DATA_DIR ARENAS_DIR
'use strict';

const fs = require('fs');
const path = require('path');
const b = require('./browser.js');
const t = require('./checks.js').suite('browser');

const { site, arenaDir, work, clock, check, assert, runScript, expectFrame, openGame } = t;

// What the page's storage holds: path -> file contents (base64).
function storedFiles(page) {
  return page.evaluate(`new Promise((resolve, reject) => {
    const open = indexedDB.open('/arenas');
    open.onerror = () => reject(new Error('no database'));
    open.onsuccess = () => {
      const db = open.result;
      const out = {};
      const store = db.transaction(['FILE_DATA'], 'readonly').objectStore('FILE_DATA');
      const cursor = store.openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) { db.close(); resolve(out); return; }
        let s = '';
        for (const byte of c.value.contents) s += String.fromCharCode(byte);
        out[c.key] = btoa(s);
        c.continue();
      };
    };
  })`);
}

const statusText = (page) => page.evaluate('document.getElementById("status").textContent');
const arenaOptions = (page) =>
  page.evaluate('Array.from(document.getElementById("arenas").options).map(o => o.value)');

async function upload(page, file) {
  const { DOM } = page.client;
  const { root } = await DOM.getDocument();
  const { nodeId } = await DOM.querySelector({ nodeId: root.nodeId, selector: '#upload' });
  await DOM.setFileInputFiles({ nodeId, files: [file] });
}

const intro = ['wait 6'];

const ticksPerSecond = 1193182 / 65536;

// The sounds of a script's tones file ("START FREQUENCY LENGTH" in ticks), a
// sound being tones that follow each other without a gap: their lengths in ms.
function soundLengths(tonesFile) {
  const tones = fs.readFileSync(tonesFile, 'utf8').trim().split('\n').map((l) => l.split(' ').map(Number));
  const lengths = [];
  let end = -1;
  for (const [start, frequency, length] of tones) {
    if (frequency === 0) continue;
    if (Math.abs(start - end) < 0.01) lengths[lengths.length - 1] += (length / ticksPerSecond) * 1000;
    else lengths.push((length / ticksPerSecond) * 1000);
    end = start + length;
  }
  return lengths;
}

// The sounds in the samples the page has kept (velkardsStats.soundLog): how
// long each sounded, in ms, and whether the speaker is silent after the last.
const heardSounds = `(() => {
  const rate = velkardsStats.sampleRate;
  const all = [];
  for (const block of velkardsStats.soundLog) for (const v of block) all.push(v);
  let peak = 0;
  for (const v of all) peak = Math.max(peak, Math.abs(v));
  const loud = 0.1 * peak;
  const gap = Math.round(0.02 * rate);
  const lengths = [];
  let start = -1;
  let last = -1;
  for (let i = 0; i < all.length; i++) {
    if (peak === 0 || Math.abs(all[i]) < loud) continue;
    if (start >= 0 && i - last > gap) {
      lengths.push(((last + 1 - start) / rate) * 1000);
      start = -1;
    }
    if (start < 0) start = i;
    last = i;
  }
  if (start >= 0) lengths.push(((last + 1 - start) / rate) * 1000);
  return { lengths: lengths, quietAfter: start >= 0 && all.length - last > gap };
})()`;
const menuShot = [...intro, 'shot menu.png'];

function arenaText(codes) {
  return codes.map((c) => c + '\r\n').join('');
}
const plainArena = arenaText(new Array(798).fill(0).map((_, i) => (i % 38 === 5 && i > 100 ? 1 : 0)));

async function main() {
  const { server, port } = await b.serve(site);
  const browser = await b.launch();
  const pages = [];
  try {
    // ------------------------------------------------------------ screens
    const play = runScript('play', [
      ...menuShot,
      'key P', 'wait 1', 'shot params.png',
      'key SPACE', 'wait 1', 'shot menu-again.png',
      'key S', 'wait 1', 'shot round.png',
      'key TAB', 'wait 0.5', 'key KPENTER', 'wait 1',
      'key D', 'wait 0.3', 'key F', 'wait 0.3', 'key KP5', 'wait 0.3',
      'key TAB', 'wait 4', 'shot hit.png',
    ]);
    const page = await openGame(browser, port);
    pages.push(page);

    await check('the menu shows as the script runner draws it', () =>
      expectFrame(page, path.join(play, 'menu.png'), 'the menu'));
    await check('the page plays no sound before a key or a click', async () => {
      assert((await page.evaluate('velkardsStats.sound')) === 'silent', 'the page started its sound');
    });
    await check('P opens the parameters screen, pixel for pixel', async () => {
      await b.press(page, 'p');
      await expectFrame(page, path.join(play, 'params.png'), 'the parameters screen');
    });
    await check('a page out of sight pauses the game as the Pause key does', async () => {
      const hide = `Object.defineProperty(document, 'hidden', { value: true, configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
        delete document.hidden; 0`;
      const running = await b.pngPixels(page, path.join(play, 'params.png'));
      await page.evaluate(hide);
      // The paused picture is the host's, over the game's unchanged screen: the
      // script runner's shot (the screen) stays as it was.
      await b.until('the paused picture', async () => (await page.evaluate(b.readCanvas)) !== running);
      const paused = await page.evaluate(b.readCanvas);
      assert(!paused.includes('?'), 'the paused picture has colours outside the palette');
      await page.evaluate(hide); // hidden again while paused: it stays paused
      await b.sleep(300);
      assert((await page.evaluate(b.readCanvas)) === paused, 'a second hiding let the game go on');
      await b.press(page, 'SPACE'); // any key goes on and is swallowed
      await expectFrame(page, path.join(play, 'params.png'), 'the parameters screen again');
    });
    await check('Space goes back to the menu', async () => {
      await b.press(page, 'SPACE');
      await expectFrame(page, path.join(play, 'menu-again.png'), 'the menu again');
    });
    await check('S starts a round, pixel for pixel', async () => {
      await b.press(page, 's');
      await expectFrame(page, path.join(play, 'round.png'), 'the round');
    });
    await check('keys play the round to a hit, pixel for pixel', async () => {
      const steps = [['TAB', 500], ['KPENTER', 1000], ['d', 300], ['f', 300], ['KP5', 300], ['TAB', 0]];
      for (const [key, pause] of steps) {
        await b.press(page, key);
        await b.sleep(pause);
      }
      await expectFrame(page, path.join(play, 'hit.png'), 'the hit');
    });
    await check('after the first key the speaker sounds through Web Audio', async () => {
      await b.until('the page\'s sound', async () => (await page.evaluate('velkardsStats.sound')) === 'on');
      await b.until('a tone', async () => (await page.evaluate('velkardsStats.soundPeak')) > 0.05);
    });
    await check('the page keeps the game\'s keys from the browser', async () => {
      await page.evaluate(`window.keptKeys = [];
        window.addEventListener('keydown', e => keptKeys.push(e.code + ':' + e.defaultPrevented));
        0`);
      for (const key of ['TAB', 'BACKSPACE', 'SPACE', 'UP', 'DOWN', 'F1']) await b.press(page, key);
      const kept = await page.evaluate('keptKeys');
      assert(kept.length === 6, 'saw ' + JSON.stringify(kept));
      assert(kept.every((k) => k.endsWith(':true')), 'not kept: ' + JSON.stringify(kept));
      const focus = await page.evaluate('document.activeElement.id');
      assert(focus === 'screen', 'the focus moved to ' + focus);
    });

    // ------------------------------------------------------------ sound
    const sounds = runScript('sound', [...intro, 'key P', 'wait 1', 'key SPACE', 'wait 0.5', 'key P', 'wait 1'],
      {}, ['--tones', 'tones.txt']);
    await check('a sound after the audio rested starts as exactly as one while it plays', async () => {
      // The last two: Space's and P's (the first P's comes before the page may sound).
      const wanted = soundLengths(path.join(sounds, 'tones.txt')).slice(-2);
      assert(wanted.length === 2, 'the script made ' + JSON.stringify(wanted));
      // Some audio outputs take a while to wake (a Bluetooth speaker, a
      // sleeping sound card); headless Chromium's wakes at once.
      const tab = await b.openPage(browser);
      pages.push(tab);
      await tab.client.Page.addScriptToEvaluateOnNewDocument({
        source: `const resume = AudioContext.prototype.resume;
          AudioContext.prototype.resume = function () {
            return new Promise((done) => setTimeout(done, 150)).then(() => resume.call(this));
          };`,
      });
      await tab.goto(`http://127.0.0.1:${port}/?clock=${clock}&filter=off`);
      await expectFrame(tab, path.join(play, 'menu.png'), 'the menu');
      await b.press(tab, 'p');
      await b.until('the page\'s audio to rest', () => tab.evaluate('velkardsStats.sound === "on" && velkardsStats.soundResting'));
      await tab.evaluate('velkardsStats.soundLog = []; 0');
      await b.press(tab, 'SPACE'); // wakes the audio
      let heard = await b.until('the first sound', async () => {
        const h = await tab.evaluate(heardSounds);
        return h.lengths.length === 1 && h.quietAfter ? h : null;
      });
      assert(!(await tab.evaluate('velkardsStats.soundResting')), 'the audio rested at once');
      await b.press(tab, 'p'); // while it plays
      heard = await b.until('the second sound', async () => {
        const h = await tab.evaluate(heardSounds);
        return h.lengths.length === 2 && h.quietAfter ? h : null;
      });
      const said = 'heard ' + heard.lengths.map((l) => l.toFixed(1)).join(', ') +
        ' ms; the game plays ' + wanted.map((l) => l.toFixed(1)).join(', ') + ' ms';
      for (let i = 0; i < 2; i++) assert(Math.abs(heard.lengths[i] - wanted[i]) < 1.5, said);
    });

    // ------------------------------------------------------------ saving
    const editKeys = ['key E', 'wait 1', 'key E', 'wait 0.3', 'key TAB', 'wait 0.3', 'key F', 'wait 0.3',
      'key F', 'wait 0.3', 'key Q', 'wait 0.3', 'key D', 'wait 0.3', 'key TAB', 'wait 0.3', 'key X', 'wait 0.5'];
    const save = runScript('save', [
      ...intro, ...editKeys,
      'key S', 'wait 0.5', 'type WEBTEST', 'key ENTER', 'wait 2', 'shot saved.png',
    ]);
    const savedFile = fs.readFileSync(path.join(save, 'WEBTEST.VLK'));
    const load = runScript('load', [
      ...intro, 'key E', 'wait 1', 'key L', 'wait 0.5', 'type WEBTEST', 'key ENTER', 'wait 2',
      'shot loaded.png',
    ], { 'WEBTEST.VLK': savedFile });
    const page2 = await openGame(browser, port);
    pages.push(page2);
    async function typeScript(p, lines) {
      for (const line of lines) {
        const [verb, ...rest] = line.split(' ');
        if (verb === 'key') await b.press(p, rest[0].length === 1 ? rest[0].toLowerCase() : rest[0]);
        else if (verb === 'type') await b.type(p, rest.join(' ').toLowerCase());
        // A wait needs nothing here: each key waits until the game waits for one.
      }
    }
    await check('an arena saved in the editor is reported saved as on the desktop', async () => {
      await expectFrame(page2, path.join(play, 'menu.png'), 'the menu');
      await typeScript(page2, editKeys);
      await typeScript(page2, ['key S', 'wait 0.5', 'type WEBTEST', 'key ENTER']);
      await expectFrame(page2, path.join(save, 'saved.png'), 'the editor after the save');
      const stored = await storedFiles(page2);
      assert(stored['/arenas/WEBTEST.VLK'] === savedFile.toString('base64'),
        'the storage does not hold the file the desktop game writes');
    });
    await check('the saved arena is there after a reload and loads as on the desktop', async () => {
      await page2.reload();
      await b.until('the game to start', () => page2.evaluate('velkardsStats.frames > 0'));
      assert((await arenaOptions(page2)).includes('WEBTEST.VLK'), 'WEBTEST.VLK is not listed');
      await expectFrame(page2, path.join(play, 'menu.png'), 'the menu');
      await typeScript(page2, ['key E', 'wait 1', 'key L', 'wait 0.5', 'type WEBTEST', 'key ENTER']);
      await expectFrame(page2, path.join(load, 'loaded.png'), 'the loaded arena');
    });
    await check('a downloaded arena is the desktop game\'s file, byte for byte', async () => {
      const downloads = path.join(work, 'downloads');
      fs.mkdirSync(downloads, { recursive: true });
      await page2.client.Browser.setDownloadBehavior({ behavior: 'allow', downloadPath: downloads });
      await page2.evaluate(`document.getElementById('arenas').value = 'WEBTEST.VLK';
        document.getElementById('download').click(); 0`);
      const file = path.join(downloads, 'WEBTEST.VLK');
      await b.until('the download', () => fs.existsSync(file) && fs.statSync(file).size === savedFile.length);
      assert(fs.readFileSync(file).equals(savedFile), 'the downloaded bytes differ');
    });

    // ------------------------------------------------------------ uploads
    const desktopArena = fs.readFileSync(path.join(arenaDir, 'CROCE.VLK'));
    const uploadPlay = runScript('upload', [
      ...intro, 'key P', 'wait 1', 'key L', 'wait 1', 'type UPLOAD1', 'key ENTER', 'wait 1',
      'key SPACE', 'wait 1', 'key S', 'wait 2', 'shot round.png',
    ], { 'UPLOAD1.VLK': desktopArena });
    await check('an uploaded desktop arena is stored and plays', async () => {
      const file = path.join(work, 'upload1.vlk');
      fs.writeFileSync(file, desktopArena);
      await upload(page2, file);
      await b.until('the upload to be stored', async () => /UPLOAD1\.VLK is stored/.test(await statusText(page2)));
      const stored = await storedFiles(page2);
      assert(stored['/arenas/UPLOAD1.VLK'] === desktopArena.toString('base64'), 'not stored unchanged');
      await page2.evaluate('document.getElementById("screen").focus(); 0');
      await page2.reload();
      await b.until('the game to start', () => page2.evaluate('velkardsStats.frames > 0'));
      await expectFrame(page2, path.join(play, 'menu.png'), 'the menu');
      await typeScript(page2, ['key P', 'wait 1', 'key L', 'wait 1', 'type UPLOAD1', 'key ENTER', 'wait 1',
        'key SPACE', 'wait 1', 'key S']);
      await expectFrame(page2, path.join(uploadPlay, 'round.png'), 'the round in the uploaded arena');
    });

    const teleporters = new Array(798).fill(0);
    for (const i of [50, 60, 70, 80]) teleporters[i] = 2;
    const foreign = plainArena.replace(/^0\r\n/, '7\r\n');
    const junk = Buffer.alloc(3000);
    for (let i = 0; i < junk.length; i++) junk[i] = (i * 151 + 7) % 256;
    const bad = [
      ['EMPTY.VLK', Buffer.alloc(0), /empty/],
      ['JUNK.VLK', junk, /no arena|breaks off/],
      ['HUGE.VLK', Buffer.alloc(10 * 1024 * 1024, '0\r\n'), /too large/],
      ['FOREIGN.VLK', Buffer.from(foreign), /code 7/],
      ['SHORT.VLK', Buffer.from(plainArena.split('\r\n').slice(0, 797).join('\r\n')), /797 of the 798/],
      ['TELE.VLK', Buffer.from(arenaText(teleporters)), /4 teleporters/],
      ['TOO-LONG-NAME.VLK', Buffer.from(plainArena), /name must be/],
      ['PLAIN.TXT', Buffer.from(plainArena), /name must be/],
    ];
    for (const [name, contents, why] of bad) {
      await check('an upload of ' + name + ' is refused and stores nothing', async () => {
        const before = await storedFiles(page2);
        const file = path.join(work, 'bad', name);
        fs.mkdirSync(path.dirname(file), { recursive: true });
        fs.writeFileSync(file, contents);
        await upload(page2, file);
        const said = await b.until('the refusal', async () => {
          const s = await statusText(page2);
          return s.startsWith(name + ' is refused') ? s : null;
        });
        assert(why.test(said), 'the message does not say why: ' + said);
        assert(JSON.stringify(await storedFiles(page2)) === JSON.stringify(before), 'the storage changed');
        assert(!(await arenaOptions(page2)).some((n) => n.toUpperCase() === name), 'it is listed');
      });
    }

    await check('an upload under a name already there asks, and keeps the old one if told', async () => {
      const before = await storedFiles(page2);
      const file = path.join(work, 'clash', 'croce.vlk');
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.writeFileSync(file, plainArena);
      await upload(page2, file);
      await b.until('the question', () => page2.evaluate('!document.getElementById("ask").hidden'));
      await page2.evaluate('document.getElementById("ask-no").click(); 0');
      await b.until('the answer', async () => /was not stored/.test(await statusText(page2)));
      assert(JSON.stringify(await storedFiles(page2)) === JSON.stringify(before), 'the storage changed');
      await upload(page2, file);
      await b.until('the question', () => page2.evaluate('!document.getElementById("ask").hidden'));
      await page2.evaluate('document.getElementById("ask-yes").click(); 0');
      await b.until('the replacement', async () => /CROCE\.VLK is stored/.test(await statusText(page2)));
      const after = await storedFiles(page2);
      assert(after['/arenas/CROCE.VLK'] === Buffer.from(plainArena).toString('base64'), 'not replaced');
      assert(Object.keys(after).length === Object.keys(before).length, 'a second spelling was stored');
    });

    // ------------------------------------------------------------ two tabs, full storage
    await check('two tabs saving keep each other\'s arenas', async () => {
      await page2.reload();
      await b.until('the game to start', () => page2.evaluate('velkardsStats.frames > 0'));
      const tab = await openGame(browser, port);
      pages.push(tab);
      await expectFrame(tab, path.join(play, 'menu.png'), 'the menu in the second tab');
      await typeScript(tab, ['key E', 'wait 1', 'key S', 'wait 0.5', 'type TABTWO', 'key ENTER', 'wait 1']);
      await b.until('the second tab\'s save', async () => '/arenas/TABTWO.VLK' in (await storedFiles(tab)));
      await b.until('the first tab to hear of it', async () => (await arenaOptions(page2)).includes('TABTWO.VLK'));
      await expectFrame(page2, path.join(play, 'menu.png'), 'the menu in the first tab');
      await typeScript(page2, ['key E', 'wait 1', 'key S', 'wait 0.5', 'type TABONE', 'key ENTER', 'wait 1']);
      await b.until('the first tab\'s save', async () => '/arenas/TABONE.VLK' in (await storedFiles(page2)));
      const stored = await storedFiles(page2);
      for (const name of ['TABONE', 'TABTWO', 'WEBTEST', 'UPLOAD1', 'CROCE']) {
        assert('/arenas/' + name + '.VLK' in stored, name + '.VLK was lost');
      }
    });

    const failedSave = runScript('failed-save', [
      ...intro, 'key E', 'wait 1', 'key S', 'wait 0.5', 'type FULL', 'key ENTER', 'wait 2', 'shot failed.png',
    ], { 'FULL.VLK': null });
    // The browser refusing a write, as a full disk or an exhausted quota makes it.
    await check('with the storage full a save fails as on the desktop and keeps the old arena', async () => {
      const tab = await openGame(browser, port);
      pages.push(tab);
      await expectFrame(tab, path.join(play, 'menu.png'), 'the menu');
      const before = await storedFiles(tab);
      await tab.evaluate(`window.realPut = IDBObjectStore.prototype.put;
        IDBObjectStore.prototype.put = function () {
          throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        }; 0`);
      await typeScript(tab, ['key E', 'key S', 'type FULL', 'key ENTER']);
      await expectFrame(tab, path.join(failedSave, 'failed.png'), 'the write error');
      await tab.evaluate('IDBObjectStore.prototype.put = window.realPut; 0');
      assert(JSON.stringify(await storedFiles(tab)) === JSON.stringify(before), 'the storage changed');
      assert(!(await arenaOptions(tab)).includes('FULL.VLK'), 'the failed save is listed');
    });

    // A private window: no storage at all.
    await check('without storage the game plays and a save fails as on the desktop', async () => {
      const { Page } = await b.openPage(browser).then((p) => (pages.push(p), p.client));
      const tab = pages[pages.length - 1];
      await Page.addScriptToEvaluateOnNewDocument({
        source: `indexedDB.open = () => { throw new DOMException('No storage here.', 'SecurityError'); };`,
      });
      await tab.goto(`http://127.0.0.1:${port}/?clock=${clock}`);
      await b.until('the game to start', () => tab.evaluate('velkardsStats.frames > 0'));
      assert((await tab.evaluate('velkardsStats.storage')) === false, 'the page claims storage');
      assert(/does not let the page keep files/.test(await statusText(tab)), 'the page does not say so');
      assert((await arenaOptions(tab)).length === 5, 'the sample arenas are not there');
      await expectFrame(tab, path.join(play, 'menu.png'), 'the menu');
      await typeScript(tab, ['key E', 'key S', 'type FULL', 'key ENTER']);
      await expectFrame(tab, path.join(failedSave, 'failed.png'), 'the write error');
    });

    // A pad as the Gamepad API reports one in the standard layout; the test
    // presses its buttons, and counts how often the page looks for pads.
    const fakePad = `window.fakePad = { connected: true, index: 0, id: 'test pad', mapping: 'standard',
        axes: [0, 0, 0, 0], buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
      window.padLooks = { listeners: 0, reads: 0 };
      const listen = window.addEventListener;
      window.addEventListener = function (type, ...rest) {
        if (/^gamepad/.test(type)) padLooks.listeners++;
        return listen.call(this, type, ...rest);
      };
      navigator.getGamepads = () => { padLooks.reads++; return [window.fakePad, null, null, null]; };
      window.setPadButton = (b, on) => { fakePad.buttons[b] = { pressed: on, value: on ? 1 : 0 }; };`;
    await check('the page looks for no pad until asked to, and then remembers', async () => {
      const p = await b.openPage(browser);
      pages.push(p);
      await p.client.Page.addScriptToEvaluateOnNewDocument({ source: fakePad });
      await p.goto(`http://127.0.0.1:${port}/?clock=${clock}`);
      await expectFrame(p, path.join(play, 'menu.png'), 'the menu');
      await b.press(p, 'p');
      await b.sleep(500);
      const looks = await p.evaluate('padLooks');
      assert(looks.listeners === 0 && looks.reads === 0, 'the page looked for pads: ' + JSON.stringify(looks));
      const button = await p.evaluate('document.getElementById("use-pads").textContent');
      assert(/use a game pad/i.test(button), 'no visible control asks for pads: ' + button);
      await p.evaluate('document.getElementById("use-pads").click(); 0');
      assert((await p.evaluate('padLooks.listeners')) === 2, 'asked, the page does not listen for pads');
      await p.reload();
      await b.until('the game to start', () => p.evaluate('velkardsStats.frames > 0'));
      assert((await p.evaluate('padLooks.listeners')) === 2, 'the page forgot that pads were asked for');
      await p.evaluate('localStorage.removeItem("velkards.pads"); 0');
    });
    await check('a game pad\'s Start and A play as Space and Tab', async () => {
      const p = await b.openPage(browser);
      pages.push(p);
      await p.client.Page.addScriptToEvaluateOnNewDocument({ source: fakePad });
      await p.goto(`http://127.0.0.1:${port}/?clock=${clock}&pads=1`);
      await b.until('the game to start', () => p.evaluate('velkardsStats.frames > 0'));
      await expectFrame(p, path.join(play, 'menu.png'), 'the menu');
      await b.press(p, 'p');
      await expectFrame(p, path.join(play, 'params.png'), 'the parameters screen');
      await b.idle(p);
      await p.evaluate('setPadButton(9, true); 0'); // Start
      await expectFrame(p, path.join(play, 'menu-again.png'), 'the menu after Start');
      await p.evaluate('setPadButton(9, false); 0');
      await b.press(p, 's');
      await expectFrame(p, path.join(play, 'round.png'), 'the round');
      await b.idle(p);
      await p.evaluate('setPadButton(0, true); 0'); // A: player 1's fire
      const fired = runScript('pad-fire', [...intro, 'key S', 'wait 1', 'key TAB', 'wait 1', 'shot fired.png']);
      await expectFrame(p, path.join(fired, 'fired.png'), 'player 1 ready after A');
      await p.evaluate('setPadButton(0, false); 0');
    });

    await check('the 4:3 switch stretches the picture to 4:3, whole pixels otherwise', async () => {
      const size = () => p2size();
      const p2size = () => page2.evaluate(`(() => { const c = document.getElementById('screen');
        return [parseFloat(c.style.width), parseFloat(c.style.height), devicePixelRatio]; })()`);
      let [w, h, dpr] = await size();
      assert(Number.isInteger((w * dpr) / 320) && (w * dpr) / 320 === (h * dpr) / 200, 'not whole pixels: ' + w + 'x' + h);
      await page2.evaluate(`(() => { const a = document.getElementById('aspect'); a.checked = true;
        a.dispatchEvent(new Event('change')); })(); 0`);
      [w, h] = await size();
      assert(Math.abs(w / h - 4 / 3) < 0.01, 'not 4:3: ' + w + 'x' + h);
    });

    await check('a bad setting in the page\'s address is named on the page, and the game plays', async () => {
      const tab = await openGame(browser, port, '&volume=500&repeat=each&colour=red');
      pages.push(tab);
      const said = await statusText(tab);
      assert(/volume=500/.test(said) && /no setting "colour"/.test(said), 'the page says: ' + said);
      await expectFrame(tab, path.join(play, 'menu.png'), 'the menu');
    });

    // ------------------------------------------------------------ key map
    await check('keys mapped in the page\'s address drive the game; bad ones are named', async () => {
      const tab = await openGame(browser, port, '&keys=Z:P,pad1.up:E,NOPE:E,Q:WHAT');
      pages.push(tab);
      const said = await statusText(tab);
      assert(/NOPE: no such key/.test(said) && /Q = WHAT: no such PC key/.test(said), 'the page says: ' + said);
      await expectFrame(tab, path.join(play, 'menu.png'), 'the menu');
      await b.press(tab, 'z');
      await expectFrame(tab, path.join(play, 'params.png'), 'the parameters screen after Z');
    });

    await check('the desktop\'s settings file in the settings box maps keys, and stays', async () => {
      const tab = await openGame(browser, port);
      pages.push(tab);
      const conf = '; pasted from velkards.conf\n[sound]\nvolume = 30\n[keys]\nW = E\nQ = P        ; Q opens the parameters\njunk here\n';
      await tab.evaluate(`window.beforeApplying = true;
        document.getElementById('settings-text').value = ${JSON.stringify(conf)};
        document.getElementById('settings-apply').click(); 0`);
      await b.until('the game to start again', async () => {
        try {
          return await tab.evaluate(`!window.beforeApplying && velkardsStats.frames > 0 &&
            document.getElementById("settings-text").value.length > 0`);
        } catch (e) {
          return false; // the page is being replaced
        }
      });
      const said = await statusText(tab);
      assert(/settings box:7: neither NAME = VALUE/.test(said), 'the page says: ' + said);
      assert((await tab.evaluate('document.getElementById("settings-text").value')) === conf, 'the box lost its text');
      await expectFrame(tab, path.join(play, 'menu.png'), 'the menu');
      await b.press(tab, 'q');
      await expectFrame(tab, path.join(play, 'params.png'), 'the parameters screen after Q');
      // The address goes over the box, as the command line over the file.
      await tab.goto(`http://127.0.0.1:${port}/?clock=${clock}&keys=Q:Q`);
      await b.until('the game to start', () => tab.evaluate('velkardsStats.frames > 0'));
      await expectFrame(tab, path.join(play, 'menu.png'), 'the menu');
      await b.press(tab, 'q');
      await b.idle(tab);
      assert((await tab.evaluate(b.readCanvas)) === (await b.pngPixels(tab, path.join(play, 'menu.png'))),
        'Q did more than nothing on the menu');
      await tab.evaluate('localStorage.removeItem("velkards.settings"); 0');
    });

    // ------------------------------------------------------------ settings messages
    await check('the settings\' complaints come in line order, each value once, cut short', async () => {
      const tab = await b.openPage(browser);
      pages.push(tab);
      const box = '[sound]\nvolume = 500\njunk here\n[display]\naspect = maybe\nscale = 99\n[keys]\nZZ = P\n';
      await tab.client.Page.addScriptToEvaluateOnNewDocument({
        source: `localStorage.setItem('velkards.settings', ${JSON.stringify(box)});`,
      });
      const plain = await openGame(browser, port, '&aspect=off');
      pages.push(plain);
      const controlsAt = (p) => p.evaluate('document.getElementById("fullscreen").getBoundingClientRect().top');
      const before = await controlsAt(plain);
      const huge = '7'.repeat(5000);
      await tab.goto(`http://127.0.0.1:${port}/?clock=${clock}&aspect=off&volume=${huge}&colour=red`);
      await b.until('the game to start', () => tab.evaluate('velkardsStats.frames > 0'));
      const lines = (await statusText(tab)).split('\n').filter((l) => /settings box|setting/.test(l));
      const order = lines.map((l) => (/settings box:(\d+):/.exec(l) || [, 'address'])[1]);
      assert(JSON.stringify(order) === JSON.stringify(['2', '3', '5', '6', '8', 'address', 'address']),
        'in this order: ' + order.join(', ') + '\n' + lines.join('\n'));
      assert(lines.every((l) => l.length <= 160), 'a line of ' + Math.max(...lines.map((l) => l.length)) + ' characters');
      const volume = lines.find((l) => /The setting volume=/.test(l));
      assert(volume && (volume.match(/7{20}/g) || []).length === 1, 'the value is not shown once: ' + volume);
      assert(lines.filter((l) => /"500"/.test(l)).length === 1, 'the box\'s value is not shown once');
      const after = await controlsAt(tab);
      assert(after - before < 12 * 20, 'the messages push the page\'s controls down by ' + (after - before) + ' px');
      await tab.evaluate('localStorage.removeItem("velkards.settings"); 0');
    });

    // ------------------------------------------------------------ bytes free
    // The file listing as the desktop game shows it, but with the room the
    // browser gives the page's storage: 323355005 - 100000000 bytes, all of
    // whose digits the parameters screen shows too.
    const samples = Object.fromEntries(fs.readdirSync(arenaDir).filter((n) => /\.VLK$/.test(n))
      .map((n) => [n, fs.readFileSync(path.join(arenaDir, n))]));
    const listed = runScript('listing', [...intro, 'key E', 'wait 1', 'key I', 'wait 1', 'shot list.png', 'text'],
      samples);
    const digits = runScript('digits', [...intro, 'key P', 'wait 1', 'shot params.png', 'text']);
    await check('on a first visit the sample arenas go into the browser\'s storage, byte for byte', async () => {
      const own = await b.serve(site); // a fresh origin: nothing stored yet
      const tab = await b.openPage(browser);
      pages.push(tab);
      try {
        await tab.goto(`http://127.0.0.1:${own.port}/?clock=${clock}`);
        await b.until('the game to start', () => tab.evaluate('velkardsStats.frames > 0'));
        assert((await arenaOptions(tab)).length === 5, 'the sample arenas are not in the folder');
        const wanted = Object.fromEntries(Object.entries(samples).map(([n, bytes]) =>
          ['/arenas/' + n, bytes.toString('base64')]));
        const kept = await b.until('the samples in the storage', async () => {
          const stored = await storedFiles(tab);
          return Object.keys(wanted).every((f) => f in stored) ? stored : null;
        });
        for (const [file, bytes] of Object.entries(wanted)) {
          assert(kept[file] === bytes, file + ' is not stored as the sample arena is');
        }
      } finally {
        own.server.close();
      }
    });
    await check('the file listing\'s Bytes free is the room the browser gives the page\'s storage', async () => {
      const own = await b.serve(site); // a fresh origin: the sample arenas and nothing else
      const tab = await b.openPage(browser);
      pages.push(tab);
      try {
        await tab.client.Page.addScriptToEvaluateOnNewDocument({
          source: `navigator.storage.estimate = () => Promise.resolve({ quota: 323355005, usage: 100000000 });`,
        });
        await tab.goto(`http://127.0.0.1:${own.port}/?clock=${clock}`);
        await expectFrame(tab, path.join(play, 'menu.png'), 'the menu');
        await b.press(tab, 'e');
        await b.press(tab, 'i');
        await b.idle(tab);
        const cell = (frame, row, col) => {
          let s = '';
          for (let y = 0; y < 8; y++) s += frame.slice((row * 8 + y) * 320 + col * 8, (row * 8 + y) * 320 + col * 8 + 8);
          return s;
        };
        const wanted = await b.pngPixels(tab, path.join(listed, 'list.png'));
        // The digits' pictures, where the parameters screen shows them.
        const params = await b.pngPixels(tab, path.join(digits, 'params.png'));
        const glyphs = { ' ': cell(params, 0, 0) };
        fs.readFileSync(path.join(digits, 'stdout.txt'), 'utf8').split('\n').slice(0, 25).forEach((line, row) => {
          [...line].forEach((c, col) => {
            if (/[0-9]/.test(c) && !glyphs[c]) glyphs[c] = cell(params, row, col);
          });
        });
        assert(['0', '2', '3', '5'].every((d) => glyphs[d]), 'the parameters screen lacks a digit: ' + Object.keys(glyphs));
        const got = await tab.evaluate(b.readCanvas);
        // Everything but the folder's name (row 2) and the free bytes (row 6).
        for (let row = 0; row < 25; row++) {
          if (row === 1 || row === 5) continue;
          for (let col = 0; col < 40; col++) {
            assert(cell(got, row, col) === cell(wanted, row, col), `the listing differs at row ${row + 1}, column ${col + 1}`);
          }
        }
        const theirs = fs.readFileSync(path.join(listed, 'stdout.txt'), 'utf8').split('\n')[5];
        const number = / (\d+) Bytes free/.exec(theirs)[1];
        const shown = ' 223355005 Bytes free';
        for (let col = 0; col < 40; col++) {
          const glyph = col >= shown.length ? glyphs[' ']
            : col <= 10 ? glyphs[shown[col]] : cell(wanted, 5, col + number.length - 9);
          assert(cell(got, 5, col) === glyph, `"${shown}" is not what row 6 shows, at column ${col + 1}`);
        }
      } finally {
        own.server.close();
      }
    });

    // ------------------------------------------------------------ another game
    const allBlack = (page) => page.evaluate(`${b.readCanvas}.split('').every((c) => c === '0')`);
    const offered = (page) => page.evaluate(`!document.getElementById('again').hidden &&
      /Play again/.test(document.getElementById('again').textContent)`);
    await check('Esc at the menu offers "Play again", and a key starts the game afresh in place', async () => {
      const tab = await openGame(browser, port);
      pages.push(tab);
      await expectFrame(tab, path.join(play, 'menu.png'), 'the menu');
      const arenas = await arenaOptions(tab);
      await tab.evaluate('window.samePage = true; 0');
      await b.press(tab, 'ESC');
      await b.until('the offer of another game', () => offered(tab));
      assert((await tab.evaluate('velkardsStats.gameOver')) === 0, 'the game did not end with status 0');
      assert(await allBlack(tab), 'the ended game\'s picture stays on the canvas');
      assert(!/reload/i.test(await statusText(tab)), 'the page asks for a reload: ' + (await statusText(tab)));
      await b.keyEvent(tab, 'SPACE', 'down');
      await b.keyEvent(tab, 'SPACE', 'up');
      await expectFrame(tab, path.join(play, 'menu.png'), 'the menu of the next game');
      assert(await tab.evaluate('window.samePage === true && velkardsStats.games === 2'), 'the page was loaded again');
      assert(!(await offered(tab)), 'the offer stays up');
      assert(JSON.stringify(await arenaOptions(tab)) === JSON.stringify(arenas), 'the arenas changed');
      await b.press(tab, 'p');
      await expectFrame(tab, path.join(play, 'params.png'), 'the parameters screen of the next game');
    });
    await check('X at the menu ends the game too, and a click on "Play again" starts the next', async () => {
      const tab = await openGame(browser, port);
      pages.push(tab);
      await expectFrame(tab, path.join(play, 'menu.png'), 'the menu');
      await b.press(tab, 'x');
      await b.until('the offer of another game', () => offered(tab));
      await tab.evaluate('document.getElementById("again-button").click(); 0');
      await expectFrame(tab, path.join(play, 'menu.png'), 'the menu of the next game');
      await b.press(tab, 's');
      await expectFrame(tab, path.join(play, 'round.png'), 'a round of the next game');
    });

    // ------------------------------------------------------------ sound hint
    await check('until the page may sound it says so; the first key turns the sound on and the hint goes', async () => {
      const tab = await openGame(browser, port);
      pages.push(tab);
      const hint = () => tab.evaluate(`(() => { const h = document.getElementById('sound-hint');
        const box = h.getBoundingClientRect();
        return !h.hidden && box.width > 0 && box.height > 0 && box.bottom <= innerHeight ? h.textContent : ''; })()`);
      const said = await hint();
      assert(/sound is off/i.test(said), 'no visible hint that the sound is off: "' + said + '"');
      await b.press(tab, 'p');
      await b.until('the page\'s sound', async () => (await tab.evaluate('velkardsStats.sound')) === 'on');
      assert((await hint()) === '', 'the hint stays after the sound came on');
    });

    // ------------------------------------------------------------ sharp 4:3
    // The 4:3 picture at 640 x 480 device pixels: each of the game's 200 rows
    // takes 2.4 of them. Sharp scaling gives every row the same weight and
    // keeps each one solid in its middle; nearest-pixel scaling gives rows of
    // 2 and 3 pixels, smooth scaling blurs every row.
    await check('the 4:3 picture is scaled sharply: every row as tall as the next, none blurred', async () => {
      const tab = await b.openPage(browser);
      pages.push(tab);
      await tab.client.Emulation.setDeviceMetricsOverride({ width: 700, height: 800, deviceScaleFactor: 1, mobile: false });
      await tab.goto(`http://127.0.0.1:${port}/?clock=${clock}&aspect=on`);
      await expectFrame(tab, path.join(play, 'menu.png'), 'the menu');
      await b.sleep(300); // the picture on the screen, not only on the canvas
      const box = await tab.evaluate(`(() => { const r = document.getElementById('frame').getBoundingClientRect();
        return { x: r.left, y: r.top, width: r.width, height: r.height }; })()`);
      assert(box.width === 640 && box.height === 480, 'the 4:3 picture is ' + box.width + ' x ' + box.height);
      const shot = await tab.client.Page.captureScreenshot({ format: 'png', clip: { ...box, scale: 1 } });
      const rows = await tab.evaluate(`new Promise((resolve) => {
        const img = new Image();
        img.onload = () => {
          const c = document.createElement('canvas');
          c.width = 640; c.height = 480;
          const g = c.getContext('2d');
          g.drawImage(img, 0, 0);
          const d = g.getImageData(0, 0, 640, 480).data;
          const frame = ${b.readCanvas};
          // Every game pixel lit between two black ones above and below, with
          // black beside those: how much of it each screen row shows.
          const weights = [];
          const peaks = [];
          for (let y = 2; y < 198; y++) {
            for (let x = 1; x < 319; x += 1) {
              const at = (xx, yy) => frame[yy * 320 + xx];
              const lit = at(x, y);
              if (lit === '0' || at(x, y - 1) !== '0' || at(x, y + 1) !== '0') continue;
              if (at(x, y - 2) !== '0' || at(x, y + 2) !== '0') continue;
              const column = x * 2 + 1;
              let full = 0;
              for (let k = 0; k < 3; k++) full = Math.max(full, d[(Math.round(y * 2.4 + 1) * 640 + column) * 4 + k]);
              if (full < 200) continue;
              let weight = 0;
              let peak = 0;
              for (let sy = Math.floor((y - 1) * 2.4); sy < Math.ceil((y + 2) * 2.4); sy++) {
                let v = 0;
                for (let k = 0; k < 3; k++) v = Math.max(v, d[(sy * 640 + column) * 4 + k]);
                weight += v / 255;
                peak = Math.max(peak, v / 255);
              }
              weights.push(weight);
              peaks.push(peak);
              break; // one pixel a row is enough
            }
          }
          resolve({ weights, peaks });
        };
        img.src = 'data:image/png;base64,${shot.data}';
      })`);
      assert(rows.weights.length > 20, 'too few single lit rows to measure: ' + rows.weights.length);
      const uneven = rows.weights.filter((w) => Math.abs(w - 2.4) > 0.15);
      assert(uneven.length === 0, 'rows of uneven height: ' + uneven.map((w) => w.toFixed(2)).join(' '));
      const blurred = rows.peaks.filter((p) => p < 0.95);
      assert(blurred.length === 0, 'rows without a solid middle: ' + blurred.map((p) => p.toFixed(2)).join(' '));
      await tab.evaluate('localStorage.removeItem("velkards.aspect"); 0');
    });
    await check('the picture stays in whole device pixels without 4:3, shown as the canvas holds it', async () => {
      const tab = await b.openPage(browser);
      pages.push(tab);
      await tab.client.Emulation.setDeviceMetricsOverride({ width: 700, height: 800, deviceScaleFactor: 1, mobile: false });
      await tab.goto(`http://127.0.0.1:${port}/?clock=${clock}&aspect=off`);
      await expectFrame(tab, path.join(play, 'menu.png'), 'the menu');
      const shown = await tab.evaluate(`(() => { const s = document.getElementById('sharp');
        const c = document.getElementById('screen');
        return { sharp: !s.hidden, width: c.getBoundingClientRect().width, height: c.getBoundingClientRect().height,
                 rendering: getComputedStyle(c).imageRendering }; })()`);
      assert(!shown.sharp && shown.width === 640 && shown.height === 400 && shown.rendering === 'pixelated',
        'the picture is ' + JSON.stringify(shown));
    });

    // ------------------------------------------------------------ serving
    const repository = path.resolve(__dirname, '..', '..');
    function get(url, headers = {}) {
      return new Promise((resolve, reject) => {
        require('http').get(url, { headers }, (response) => {
          const parts = [];
          response.on('data', (d) => parts.push(d));
          response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(parts) }));
        }).on('error', reject);
      });
    }
    await check('the server sends every file compressed, the ones named by content for keeps, the entry points afresh', async () => {
      const base = `http://127.0.0.1:${port}/`;
      const br = { 'Accept-Encoding': 'gzip, deflate, br' };
      const index = await get(base, br);
      assert(index.status === 200 && index.headers['content-encoding'] === 'br', 'the page: ' + JSON.stringify(index.headers));
      assert(index.headers['cache-control'] === 'no-cache', 'the page is kept: ' + index.headers['cache-control']);
      const html = require('zlib').brotliDecompressSync(index.body).toString();
      const files = JSON.parse(/<script id="files" type="application\/json">(.*?)<\/script>/.exec(html)[1]);
      const named = Object.values(files);
      assert(named.length >= 6 && named.every((n) => /\.[0-9a-f]{10}\./.test(n)), 'not named by content: ' + named);
      let wire = index.body.length;
      let whole = Buffer.byteLength(html);
      for (const name of named) {
        const r = await get(base + name, br);
        assert(r.status === 200, name + ': ' + r.status);
        assert(/immutable/.test(r.headers['cache-control']), name + ' is not kept: ' + r.headers['cache-control']);
        if (!name.endsWith('.png')) assert(r.headers['content-encoding'] === 'br', name + ' is sent uncompressed');
        wire += r.body.length;
        whole += fs.statSync(path.join(site, name)).size;
        const plain = await get(base + name);
        assert(plain.headers['content-encoding'] === undefined && plain.body.equals(fs.readFileSync(path.join(site, name))),
          name + ' is not sent whole to a browser that takes no compression');
      }
      assert(wire < whole * 0.45, 'compressed ' + wire + ' of ' + whole + ' bytes');
      for (const entry of ['sw.js', 'manifest.webmanifest']) {
        const r = await get(base + entry, br);
        assert(r.status === 200 && r.headers['cache-control'] === 'no-cache', entry + ': ' + JSON.stringify(r.headers));
        const again = await get(base + entry, { ...br, 'If-None-Match': r.headers.etag });
        assert(again.status === 304 && again.body.length === 0, entry + ' unchanged came again: ' + again.status);
      }
      for (const bad of ['../README.md', '%2e%2e/README.md', '.sw.js.part', 'nothing.js']) {
        assert((await get(base + bad)).status === 404, bad + ' is served');
      }
    });
    await check('./web on a port in use says so in one line', async () => {
      const holder = require('net').createServer();
      await new Promise((resolve) => holder.listen(0, '127.0.0.1', resolve));
      const taken = holder.address().port;
      const result = require('child_process').spawnSync(path.join(repository, 'web'), ['--port', String(taken)],
        { encoding: 'utf8', timeout: 120000 });
      holder.close();
      const said = (result.stdout + result.stderr).split('\n').filter((l) => l.trim() !== '');
      const about = said.filter((l) => l.includes(String(taken)));
      assert(result.status === 1, './web ended with ' + result.status + ': ' + said.join('\n'));
      assert(about.length === 1 && /in use/.test(about[0]), 'it said: ' + said.join('\n'));
      assert(!said.some((l) => /Traceback|^\s+at |Error:/.test(l)), 'it said: ' + said.join('\n'));
    });
    await check('any static server hosts build/web as it is (Python\'s, here)', async () => {
      const python = require('child_process').spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '0'],
        { cwd: site, stdio: ['ignore', 'pipe', 'pipe'] });
      try {
        let out = '';
        python.stdout.on('data', (d) => (out += d));
        const other = await b.until('Python\'s server', () => (/port (\d+)/.exec(out) || [])[1], 10000);
        const tab = await openGame(browser, other);
        pages.push(tab);
        await expectFrame(tab, path.join(play, 'menu.png'), 'the menu');
        await b.press(tab, 'p');
        await expectFrame(tab, path.join(play, 'params.png'), 'the parameters screen');
        await b.until('the service worker', () => tab.evaluate('navigator.serviceWorker.ready.then((r) => !!r.active)'));
      } finally {
        python.kill();
      }
    });

    // ------------------------------------------------------------ the computer
    const passive = [];
    for (let i = 0; i < 120; i++) passive.push('wait 1', 'key TAB');
    const computer = runScript('computer', [...intro, 'key S', ...passive, 'shot result.png'], {},
      ['--opponent', 'normal']);
    await check('a person alone plays a whole match against the computer from ?opponent=normal', async () => {
      const tab = await openGame(browser, port, '&opponent=normal');
      pages.push(tab);
      assert((await tab.evaluate('document.getElementById("opponent").value')) === 'normal',
        'the page\'s control does not show the level');
      await expectFrame(tab, path.join(play, 'menu.png'), 'the menu');
      await b.press(tab, 's');
      // The person is ready at every start dialogue and otherwise stands still;
      // the computer plays player 2 and goes on after each point. Its win shows
      // as the script runner draws it: the box, the message, the bottom line.
      const wanted = await b.pngPixels(tab, path.join(computer, 'result.png'));
      const result = (pixels) => pixels.slice(88 * 320, 112 * 320) + pixels.slice(192 * 320);
      const until = Date.now() + 150000;
      let won = false;
      while (!won && Date.now() < until) {
        won = result(await tab.evaluate(b.readCanvas)) === result(wanted);
        if (!won) {
          await b.press(tab, 'TAB');
          await b.sleep(500);
        }
      }
      assert(won, 'the computer\'s win never showed');
      await b.press(tab, 'SPACE');
      await expectFrame(tab, path.join(play, 'menu.png'), 'the menu after the match');
    });
    await check('the page\'s control starts the game again against the level chosen', async () => {
      const tab = await openGame(browser, port);
      pages.push(tab);
      assert((await tab.evaluate('document.getElementById("opponent").value')) === '', 'not a person');
      await tab.evaluate(`(() => { const s = document.getElementById('opponent'); s.value = 'hard';
        s.dispatchEvent(new Event('change')); })(); 0`);
      await b.until('the page again, against the computer', async () => {
        try {
          return (await tab.evaluate('location.search')).includes('opponent=hard') &&
            (await tab.evaluate('velkardsStats.frames > 0'));
        } catch (e) {
          return false; // the page is being replaced
        }
      });
      assert((await tab.evaluate('document.getElementById("opponent").value')) === 'hard', 'not shown');
    });

    await t.consolesQuiet(pages);
  } finally {
    await t.closeAll(pages, browser, [server]);
  }
}

t.run(main);
