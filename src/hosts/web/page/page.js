// SPDX-License-Identifier: GPL-3.0-or-later
// The page around the game: the canvas, keys, pads, sound, and the arena folder
// kept in the browser's storage. The game itself is velkards.js/.wasm; it calls
// Module.page (see src/hosts/web/web_library.js) and the page calls its
// exported functions back, only ever while the game waits.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const root = document.documentElement;
  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const picture = window.velkardsLayout.picture;
  // The build's files by their content's names (a build names them so; a page
  // made by hand has none).
  const builtFiles = JSON.parse((document.getElementById('files') || {}).textContent || '{}');
  const fileName = (name) => builtFiles[name] || name;
  function stored(key) {
    try {
      return localStorage.getItem(key);
    } catch (e) {
      return null;
    }
  }
  const statusLine = document.getElementById('status');
  const terminalText = document.getElementById('terminal');
  const aspectBox = document.getElementById('aspect');
  const arenaList = document.getElementById('arenas');
  const opponentList = document.getElementById('opponent');
  const ctx = canvas.getContext('2d', { alpha: false });
  const frameBytes = 320 * 200 * 4;
  // The host's frame as the canvas takes it, read in place in the program's
  // memory: a frame costs no copy. Made again when that memory has grown
  // (its old buffer is then gone) or the host's frame is elsewhere.
  let frameImage = null;

  // What measurements and tests read.
  const stats = (window.velkardsStats = {
    firstFrameMs: null, // page start to the first frame on the canvas
    frames: 0,
    keyToFrameMs: [], // for every key pressed, the time to the next frame drawn
    keyTakenMs: [], // for every key pressed, the time until the page's handler had it
    storage: null, // true when arenas are kept, false when they cannot be
    gameOver: null, // the game's exit status once it has ended
    waitingForKey: false, // the game sits idle until a key comes
    sound: 'silent', // 'silent' until the page may play sound, then 'on' ('none': it cannot)
    soundPeak: 0, // the loudest sample the speaker has made
    soundResting: false, // the page's audio is suspended until the next tone
    soundLog: null, // set to [] to keep every sample made from then on
    sampleRate: 0,
    games: 0, // games started on this page
  });
  const keysAwaitingFrame = []; // the time stamps of the keys pressed since the last frame

  // A time into one of the lists above, which keep the latest few thousand:
  // a page played for hours does not grow.
  function note(list, ms) {
    if (list.length >= 4096) list.splice(0, 2048);
    list.push(ms);
  }

  // A key or a touch the next frame answers.
  function awaitFrame(event) {
    note(stats.keyTakenMs, performance.now() - event.timeStamp);
    keysAwaitingFrame.push(event.timeStamp);
  }

  let FS = null;
  let IDBFS = null;
  let arenaFolder = '/arenas';
  let storageOk = false;
  let running = false;
  const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('velkards-arenas') : null;

  let complaint = '';
  function say(text, fine) {
    if (complaint && fine) text = complaint + ' ' + text;
    statusLine.textContent = text;
    statusLine.className = fine ? 'fine' : '';
  }

  // ------------------------------------------------------------ waiting

  let wakeUp = null;
  let wakeTimer = 0;

  function wake() {
    if (!wakeUp) return;
    clearTimeout(wakeTimer);
    const resume = wakeUp;
    wakeUp = null;
    stats.waitingForKey = false;
    resume();
  }

  // ------------------------------------------------------------ keys

  const textBuffer = () => Module._velkards_text_buffer();

  // Two strings, each ended by a NUL, into the game's text buffer.
  function writeTexts(first, second) {
    const at = textBuffer();
    const used = Module.stringToUTF8(first, at, 128);
    Module.stringToUTF8(second, at + used + 1, 127);
  }

  // Keys the browser would take for itself (focus, scrolling, going back, its
  // function keys) are kept from it while the game has the focus; shortcuts
  // with Ctrl or the system key are left to the browser.
  const swallowed = new Set();

  function onKey(event, down) {
    if (down && event.altKey && (event.code === 'Enter' || event.code === 'NumpadEnter')) {
      event.preventDefault();
      swallowed.add(event.code);
      toggleFullScreen();
      return;
    }
    if (!down && swallowed.delete(event.code)) {
      event.preventDefault();
      return;
    }
    const modifier = /^(Control|Shift|Alt|Meta|OS)/.test(event.code);
    if (!((event.ctrlKey || event.metaKey) && !modifier)) event.preventDefault();
    if (down) startAudio();
    if (down && !modifier && playAgain()) {
      swallowed.add(event.code); // its release belongs to no game
      return;
    }
    if (!running || (down && event.repeat)) return;
    if (down) awaitFrame(event);
    writeTexts(event.code, event.key);
    Module._velkards_key(down ? 1 : 0);
    wake();
  }

  canvas.addEventListener('keydown', (e) => onKey(e, true));
  canvas.addEventListener('keyup', (e) => onKey(e, false));
  canvas.addEventListener('blur', () => {
    if (!running) return;
    touch.releaseAll();
    Module._velkards_focus_lost();
    wake();
  });
  canvas.addEventListener('pointerdown', () => {
    if (!root.classList.contains('touch')) canvas.focus();
    startAudio();
  });
  stage.addEventListener('pointerdown', () => {
    startAudio();
    playAgain();
  });
  document.getElementById('again-button').addEventListener('click', () => playAgain());
  // With the focus elsewhere than the picture (the button, the page), a key
  // still starts the next game, unless it is typed into a field.
  document.addEventListener('keydown', (event) => {
    if (!nextGame || event.target.closest('input, textarea, select')) return;
    if (/^(Control|Shift|Alt|Meta|OS)/.test(event.code)) return;
    event.preventDefault();
    playAgain();
  });
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden || !running) return;
    Module._velkards_page_hidden();
    wake();
  });

  // ------------------------------------------------------------ pads

  // The browser looks for pads as soon as a page listens for them, which costs
  // more than the whole game at rest: the page listens only once the player
  // asks (the button, ?pads=1), and remembers that.
  let padsPlugged = 0;
  let padSnapshot = [];
  let padsOn = false;
  const padButton = document.getElementById('use-pads');
  const onPadPlugged = () => {
    padsPlugged++;
    wake();
  };
  const onPadUnplugged = () => {
    padsPlugged = Math.max(0, padsPlugged - 1);
    wake();
  };
  function usePads(on) {
    if (on === padsOn) return;
    padsOn = on;
    if (on) {
      window.addEventListener('gamepadconnected', onPadPlugged);
      window.addEventListener('gamepaddisconnected', onPadUnplugged);
      // Pads the browser already shows this page.
      padsPlugged = navigator.getGamepads
        ? Array.from(navigator.getGamepads()).filter((p) => p && p.connected).length
        : 0;
    } else {
      window.removeEventListener('gamepadconnected', onPadPlugged);
      window.removeEventListener('gamepaddisconnected', onPadUnplugged);
      padsPlugged = 0;
      padSnapshot = [];
    }
    padButton.textContent = on ? 'Game pads: on (press a button on the pad)' : 'Use a game pad';
    padButton.setAttribute('aria-pressed', on ? 'true' : 'false');
    wake();
  }
  padButton.addEventListener('click', () => {
    const on = !padsOn;
    try {
      localStorage.setItem('velkards.pads', on ? '1' : '0');
    } catch (e) {
      // Kept for this visit only.
    }
    usePads(on);
    canvas.focus();
  });
  usePads(params.get('pads') === '1' || (params.get('pads') !== '0' && stored('velkards.pads') === '1'));

  // ------------------------------------------------------------ picture

  const layout = () => window.velkardsLayout.fit();

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => say('The browser refused full screen.'));
    }
    canvas.focus();
  }

  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  aspectBox.checked = picture.aspect;
  aspectBox.addEventListener('change', () => {
    try {
      localStorage.setItem('velkards.aspect', aspectBox.checked ? '1' : '0');
    } catch (e) {
      // Kept for this visit only.
    }
    picture.aspect = aspectBox.checked;
    layout();
    canvas.focus();
  });
  document.getElementById('fullscreen').addEventListener('click', toggleFullScreen);

  // ------------------------------------------------------------ sound

  // Browsers let a page sound only after the player touched it: until then the
  // game plays silently, otherwise the same.
  let audio = null;
  const soundHint = document.getElementById('sound-hint');
  if (typeof AudioContext !== 'function') {
    stats.sound = 'none';
    soundHint.textContent = 'This browser plays no sound.';
  }

  function startAudio() {
    if (audio || !running || typeof AudioContext !== 'function') return;
    let context;
    try {
      context = new AudioContext({ latencyHint: 'interactive' });
    } catch (e) {
      return;
    }
    audio = { context: context, node: null, resting: false };
    context.audioWorklet
      .addModule(fileName('speaker-worklet.js'))
      .then(() => {
        const node = new AudioWorkletNode(context, 'velkards-speaker', {
          numberOfInputs: 0,
          outputChannelCount: [1],
        });
        node.port.onmessage = (event) => feedSpeaker(event.data);
        node.connect(context.destination);
        audio.node = node;
        Module._velkards_audio_start(context.sampleRate);
        stats.sampleRate = context.sampleRate;
        stats.sound = 'on';
        soundHint.hidden = true;
      })
      .catch(() => say('No sound: the browser refused the audio worklet.'));
  }

  function feedSpeaker(count) {
    if (!audio || !audio.node) return;
    const at = Module._velkards_audio_render(count) >> 2;
    // Between two games there is no speaker: silence.
    const samples = at === 0 ? new Float32Array(count) : Module.HEAPF32.slice(at, at + count);
    for (const v of samples) stats.soundPeak = Math.max(stats.soundPeak, Math.abs(v));
    if (stats.soundLog) stats.soundLog.push(samples.slice());
    audio.node.port.postMessage(samples, [samples.buffer]);
    // Silence costs nothing once the audio thread rests.
    if (!audio.resting && Module._velkards_audio_may_rest()) {
      audio.resting = stats.soundResting = true;
      audio.context.suspend();
    }
  }

  // ------------------------------------------------------------ arena files

  function arenaNames() {
    if (!FS) return [];
    return FS.readdir(arenaFolder)
      .filter((n) => /\.vlk$/i.test(n) && !n.startsWith('.'))
      .sort();
  }

  function refreshArenaList() {
    const chosen = arenaList.value;
    arenaList.textContent = '';
    for (const name of arenaNames()) {
      const option = document.createElement('option');
      option.value = option.textContent = name;
      arenaList.appendChild(option);
    }
    if (arenaNames().includes(chosen)) arenaList.value = chosen;
  }

  // One callback, once: a storage that never answers must not hold the game.
  function once(done, timeoutMs, late) {
    let called = false;
    const timer = setTimeout(() => finish(late), timeoutMs);
    function finish(value) {
      if (called) return;
      called = true;
      clearTimeout(timer);
      done(value);
    }
    return finish;
  }

  // The arena folder's database, asked for as the page began (early.js);
  // another folder (or other names IDBFS has for it) is opened now.
  function openDatabase(done) {
    const use = (db) => {
      if (db) IDBFS.dbs[arenaFolder] = db;
      done(db);
    };
    const early = window.velkardsEarly;
    const arenas = early.arenas;
    if (arenaFolder !== arenas.name || IDBFS.DB_VERSION !== arenas.version ||
        IDBFS.DB_STORE_NAME !== arenas.storeName) {
      arenas.take((db) => db && db.close());
      early.requestDatabase(arenaFolder, IDBFS.DB_VERSION, IDBFS.DB_STORE_NAME, use);
    } else {
      arenas.take(use);
    }
  }

  // Files into the database in one transaction: all of them or none.
  function putFiles(files, done) {
    done = once(done, 10000, false);
    const db = IDBFS && IDBFS.dbs[arenaFolder];
    if (!storageOk || !db) {
      done(false);
      return;
    }
    try {
      const transaction = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
      const store = transaction.objectStore(IDBFS.DB_STORE_NAME);
      for (const f of files) {
        store.put({ timestamp: new Date(), mode: f.mode, contents: f.contents }, f.path);
      }
      transaction.oncomplete = () => done(true);
      transaction.onerror = (event) => {
        event.preventDefault();
        done(false);
      };
      transaction.onabort = () => done(false);
    } catch (e) {
      done(false);
    }
  }

  // A file another tab of the page has saved: taken into this tab's folder,
  // whole, in place of what it had under that name.
  function takeStoredFile(path) {
    const db = IDBFS && IDBFS.dbs[arenaFolder];
    if (!db || typeof path !== 'string' || !path.startsWith(arenaFolder + '/')) return;
    try {
      const request = db
        .transaction([IDBFS.DB_STORE_NAME], 'readonly')
        .objectStore(IDBFS.DB_STORE_NAME)
        .get(path);
      request.onsuccess = () => {
        const entry = request.result;
        if (!entry || !entry.contents) return;
        replaceInFolder(path, entry.contents);
        refreshArenaList();
      };
    } catch (e) {
      // Nothing taken: this tab keeps what it had.
    }
  }
  if (channel) channel.onmessage = (event) => takeStoredFile(event.data && event.data.stored);

  // A file put in place in one step, so that the game never reads half of it.
  function replaceInFolder(path, contents, mode) {
    const slash = path.lastIndexOf('/');
    const temporary = path.slice(0, slash + 1) + '.' + path.slice(slash + 1) + '.incoming';
    FS.writeFile(temporary, contents, mode === undefined ? {} : { mode: mode & 0o7777 });
    FS.rename(temporary, path);
  }

  // What the browser lets the page's storage grow by: asked for at the start
  // and after every save, so that the file listing's "Bytes free" is the
  // browser's own figure.
  let room = -1;
  function estimateRoom() {
    if (!navigator.storage || !navigator.storage.estimate) return;
    navigator.storage
      .estimate()
      .then((e) => {
        if (typeof e.quota === 'number' && typeof e.usage === 'number') room = Math.max(0, e.quota - e.usage);
      })
      .catch(() => {
        // The last estimate stays.
      });
  }

  // ------------------------------------------------------------ another game

  const again = document.getElementById('again');
  let nextGame = null;

  // After the game has ended, the player's next key or click starts another,
  // afresh, on this page (its arenas as they are). Whether it did.
  function playAgain() {
    if (!nextGame) return false;
    const resume = nextGame;
    nextGame = null;
    again.hidden = true;
    terminalText.textContent = '';
    stats.gameOver = null;
    stats.games++;
    running = true;
    if (!root.classList.contains('touch')) canvas.focus();
    setTimeout(resume, 0);
    return true;
  }

  const page = {
    timeOfDay() {
      // A test can start the game's clock at a time of its choosing.
      const clock = /^(\d\d):(\d\d):(\d\d)$/.exec(params.get('clock') || '');
      if (clock) return +clock[1] * 3600 + +clock[2] * 60 + +clock[3];
      const d = new Date();
      return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
    },

    sleep(ms, forInput, resume) {
      stats.waitingForKey = forInput;
      wakeUp = resume;
      wakeTimer = setTimeout(wake, ms);
    },

    padsConnected() {
      if (padsPlugged === 0 || !navigator.getGamepads) return 0;
      padSnapshot = Array.from(navigator.getGamepads()).filter((p) => p && p.connected);
      return padSnapshot.length;
    },
    padButtons(pad) {
      const p = padSnapshot[pad];
      if (!p) return -1;
      let bits = 0;
      for (let b = 0; b < Math.min(p.buttons.length, 17); b++) {
        if (p.buttons[b].pressed) bits |= 1 << b;
      }
      return bits;
    },
    padAxis(pad, axis) {
      const p = padSnapshot[pad];
      return p && axis < p.axes.length ? p.axes[axis] : 0;
    },

    showDisplay(open) {
      if (open) {
        if (!root.classList.contains('touch')) canvas.focus();
        return;
      }
      // Back to the text screen: nothing of the picture stays.
      ctx.fillStyle = '#000';
      ctx.fillRect(0, 0, 320, 200);
      picture.drawn(0, 200);
    },

    present(heap, at, top, bottom) {
      const pixels = frameImage && frameImage.data;
      if (!pixels || pixels.buffer !== heap.buffer || pixels.byteOffset !== at) {
        frameImage = new ImageData(new Uint8ClampedArray(heap.buffer, at, frameBytes), 320, 200);
      }
      ctx.putImageData(frameImage, 0, 0, 0, top, 320, bottom - top);
      picture.drawn(top, bottom);
      const shown = performance.now();
      stats.frames++;
      if (stats.firstFrameMs === null) stats.firstFrameMs = shown;
      for (const pressed of keysAwaitingFrame) note(stats.keyToFrameMs, shown - pressed);
      keysAwaitingFrame.length = 0;
    },

    terminal(line) {
      terminalText.textContent += line + '\n';
    },

    audioWake() {
      if (audio && audio.resting) {
        audio.resting = stats.soundResting = false;
        audio.context.resume();
      }
    },

    settingsText() {
      return storedSettings();
    },

    complain(text) {
      complaint = text;
      say(text);
    },

    setAspect(on) {
      picture.aspect = aspectBox.checked = on;
      layout();
    },

    gameOver(status, resume) {
      running = false;
      stats.gameOver = status;
      nextGame = resume;
      again.hidden = false;
      if (!root.classList.contains('touch')) document.getElementById('again-button').focus();
    },

    mountStorage(fs, idbfs, folder, samples, done) {
      estimateRoom();
      FS = fs;
      IDBFS = idbfs;
      arenaFolder = folder;
      FS.mkdir(folder);
      FS.mount(IDBFS, {}, folder);
      const finish = (ok) => {
        storageOk = ok;
        stats.storage = ok;
        const firstVisit = arenaNames().length === 0 && FS.readdir(folder).length <= 2;
        const copied = [];
        if (firstVisit) {
          for (const name of FS.readdir(samples)) {
            if (name === '.' || name === '..') continue;
            const contents = FS.readFile(samples + '/' + name);
            FS.writeFile(folder + '/' + name, contents);
            copied.push({ path: folder + '/' + name, contents: contents, mode: FS.stat(folder + '/' + name).mode });
          }
        }
        const ready = () => {
          running = true;
          stats.games = 1;
          refreshArenaList();
          setUploadEnabled(true);
          if (ok) {
            say('Arenas are kept in this browser.', true);
          } else {
            say('This browser does not let the page keep files: the game plays, but saving an arena fails.');
          }
          done(ok);
        };
        // The samples are in the folder at once and go into the storage
        // behind the game's start: a save made meanwhile is stored after them.
        if (ok && copied.length) putFiles(copied, () => {});
        ready();
      };
      openDatabase((db) => {
        if (!db) {
          finish(false);
          return;
        }
        const populated = once((error) => finish(!error), 5000, 'timeout');
        try {
          FS.syncfs(true, populated);
        } catch (e) {
          populated(e);
        }
      });
    },

    // The room the browser gives the page's storage, in bytes, as its last
    // estimate had it; -1 while it has given none.
    storageRoom() {
      return storageOk ? room : 0;
    },

    // A save of the game: kept in the database first, and only then put in
    // the folder, so that a save the storage refuses changes nothing.
    storeFile(target, contents, done) {
      let mode = 0o100644;
      try {
        mode = FS.stat(target).mode;
      } catch (e) {
        // A new file.
      }
      putFiles([{ path: target, contents: contents, mode: mode }], (ok) => {
        if (ok) {
          try {
            replaceInFolder(target, contents, mode);
          } catch (e) {
            done(false);
            return;
          }
          if (channel) channel.postMessage({ stored: target });
          setTimeout(refreshArenaList, 0);
          estimateRoom();
        }
        done(ok);
      });
    },
  };

  // ------------------------------------------------------------ settings box

  // Read by the game at its start, so applying them starts it again.
  const settingsText = document.getElementById('settings-text');
  const settingsKey = 'velkards.settings';
  function storedSettings() {
    try {
      return localStorage.getItem(settingsKey) || '';
    } catch (e) {
      return '';
    }
  }
  settingsText.value = storedSettings();
  if (settingsText.value) document.getElementById('settings').open = true;
  document.getElementById('settings-apply').addEventListener('click', () => {
    try {
      localStorage.setItem(settingsKey, settingsText.value);
    } catch (e) {
      say('This browser does not let the page keep its settings.');
      return;
    }
    location.reload();
  });

  // ------------------------------------------------------------ opponent

  // A person or the computer at a level, as the address says (?opponent=hard);
  // choosing another starts the game again with it.
  opponentList.value = params.get('opponent') || '';
  if (opponentList.selectedIndex < 0) opponentList.value = '';
  opponentList.addEventListener('change', () => {
    const wanted = new URLSearchParams(location.search);
    if (opponentList.value) wanted.set('opponent', opponentList.value);
    else wanted.delete('opponent');
    location.search = wanted.toString();
  });

  // ------------------------------------------------------------ download, upload

  document.getElementById('download').addEventListener('click', () => {
    const name = arenaList.value;
    if (!FS || !name) return;
    let contents;
    try {
      contents = FS.readFile(arenaFolder + '/' + name);
    } catch (e) {
      say(name + ' could not be read.');
      return;
    }
    const url = URL.createObjectURL(new Blob([contents], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  });

  const uploadInput = document.getElementById('upload');
  const ask = document.getElementById('ask');
  function setUploadEnabled(on) {
    uploadInput.disabled = !on;
  }
  setUploadEnabled(false);

  // The answer to "replace it?", or null when the name is free.
  function askToReplace(name) {
    return new Promise((resolve) => {
      document.getElementById('ask-text').textContent =
        'An arena named ' + name + ' is already here. Replace it?';
      ask.hidden = false;
      const answer = (yes) => {
        ask.hidden = true;
        document.getElementById('ask-yes').onclick = null;
        document.getElementById('ask-no').onclick = null;
        resolve(yes);
      };
      document.getElementById('ask-yes').onclick = () => answer(true);
      document.getElementById('ask-no').onclick = () => answer(false);
    });
  }

  const largestUpload = 64 * 1024;
  const checkFile = '/tmp/velkards-upload';

  async function upload(file) {
    if (!running) return;
    if (file.size > largestUpload) {
      say(file.name + ' is refused: it is too large to be an arena (' + file.size +
          ' bytes; an arena file is about 2.4 KB).');
      return;
    }
    const contents = new Uint8Array(await file.arrayBuffer());
    FS.writeFile(checkFile, contents);
    writeTexts(file.name, checkFile);
    const verdict = Module.UTF8ToString(Module._velkards_check_upload());
    FS.unlink(checkFile);
    if (verdict[0] !== '+') {
      say(file.name + ' is refused: ' + verdict.slice(1));
      return;
    }
    const stored = verdict.slice(1);
    const clash = arenaNames().find((n) => n.toUpperCase() === stored);
    if (clash && !(await askToReplace(clash))) {
      say(file.name + ' was not stored; ' + clash + ' stays as it was.');
      return;
    }
    const path = arenaFolder + '/' + (clash || stored);
    const mode = 0o100666;
    putFiles([{ path: path, contents: contents, mode: mode }], (ok) => {
      if (!ok && storageOk) {
        say(file.name + ' could not be stored: the browser\'s storage refused it (full?).');
        return;
      }
      replaceInFolder(path, contents);
      if (ok && channel) channel.postMessage({ stored: path });
      refreshArenaList();
      arenaList.value = clash || stored;
      say(ok ? (clash || stored) + ' is stored: load it on the parameters screen or in the editor.'
             : (clash || stored) + ' is here until the page closes (this browser keeps no files).', ok);
    });
  }

  uploadInput.addEventListener('change', () => {
    const file = uploadInput.files && uploadInput.files[0];
    uploadInput.value = '';
    if (file) upload(file).catch(() => say(file.name + ' could not be read.')).finally(() => canvas.focus());
  });

  // ------------------------------------------------------------ the program

  // ------------------------------------------------------------ touch

  function sendKey(code, key, down) {
    if (!running) return;
    writeTexts(code, key);
    Module._velkards_key(down ? 1 : 0);
    wake();
  }
  const touch = window.VelkardsTouch({
    sendPad(pad, control, down) {
      if (!running) return;
      Module._velkards_touch_pad(pad, control, down ? 1 : 0);
      wake();
    },
    sendKey(code, key, down) {
      sendKey(code, key, down);
    },
    touched(event) {
      startAudio();
      if (playAgain()) return;
      awaitFrame(event);
    },
  });

  // ------------------------------------------------------------ offline

  // The service worker keeps this build's files, so that the page starts and
  // plays with no network after one visit; a new build comes in whole, at the
  // next visit or when the player says so.
  const update = document.getElementById('update');
  function offerUpdate(registration) {
    update.hidden = false;
    document.getElementById('update-now').onclick = () => {
      if (registration.waiting) registration.waiting.postMessage('take over');
    };
  }
  if ('serviceWorker' in navigator && window.isSecureContext && params.get('offline') !== '0') {
    window.addEventListener('load', () => {
      navigator.serviceWorker
        .register('sw.js')
        .then((registration) => {
          if (registration.waiting && navigator.serviceWorker.controller) offerUpdate(registration);
          registration.addEventListener('updatefound', () => {
            const coming = registration.installing;
            coming.addEventListener('statechange', () => {
              if (coming.state === 'installed' && navigator.serviceWorker.controller) {
                offerUpdate(registration);
              }
            });
          });
        })
        .catch(() => {
          // No offline play; the page plays as ever.
        });
      let reloading = false;
      navigator.serviceWorker.addEventListener('controllerchange', () => {
        if (!update.hidden && !reloading) {
          reloading = true;
          location.reload();
        }
      });
    });
  }

  window.Module = {
    page: page,
    locateFile: (name) => fileName(name),
    // The program early.js had compiled while the page was read.
    instantiateWasm: (imports, receive) => {
      window.velkardsEarly.program
        .then((program) => WebAssembly.instantiate(program, imports).then((game) => receive(game, program)))
        .catch((e) => window.Module.onAbort(e && e.message ? e.message : String(e)));
      return {};
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => {
      running = false;
      say('The game stopped: ' + what);
    },
  };
})();
