// SPDX-License-Identifier: GPL-3.0-or-later
// The browser's side of the web host: what the game's C++ calls on the page.
// The page itself (web/page.js) sets Module.page before the program starts.
mergeInto(LibraryManager.library, {
  velkards_time_of_day: function () {
    return Module.page.timeOfDay();
  },
  velkards_now_ms: function () {
    return performance.now();
  },
  velkards_wait: function (ms, forInput) {
    Asyncify.handleSleep(function (wakeUp) {
      Module.page.sleep(ms, forInput !== 0, wakeUp);
    });
  },
  velkards_pads_connected: function () {
    return Module.page.padsConnected();
  },
  velkards_pad_buttons: function (pad) {
    return Module.page.padButtons(pad);
  },
  velkards_pad_axis: function (pad, axis) {
    return Module.page.padAxis(pad, axis);
  },
  velkards_show_display: function (open) {
    Module.page.showDisplay(open !== 0);
  },
  velkards_present: function (rgba, top, bottom) {
    Module.page.present(HEAPU8, rgba, top, bottom);
  },
  velkards_terminal: function (line) {
    Module.page.terminal(UTF8ToString(line));
  },
  velkards_audio_wake: function () {
    Module.page.audioWake();
  },
  velkards_page_settings: function () {
    var text = location.search.replace(/^\?/, '');
    var size = lengthBytesUTF8(text) + 1;
    var at = _malloc(size);
    stringToUTF8(text, at, size);
    return at;
  },
  velkards_page_settings__deps: ['malloc'],
  velkards_page_config: function () {
    var text = Module.page.settingsText();
    var size = lengthBytesUTF8(text) + 1;
    var at = _malloc(size);
    stringToUTF8(text, at, size);
    return at;
  },
  velkards_page_config__deps: ['malloc'],
  velkards_page_says: function (text) {
    Module.page.complain(UTF8ToString(text));
  },
  velkards_set_aspect: function (on) {
    Module.page.setAspect(on !== 0);
  },
  velkards_game_over: function (status) {
    Asyncify.handleSleep(function (wakeUp) {
      Module.page.gameOver(status, wakeUp);
    });
  },

  velkards_mount_storage__deps: ['$FS', '$IDBFS'],
  velkards_mount_storage: function (folder, samples) {
    var folderPath = UTF8ToString(folder);
    var samplePath = UTF8ToString(samples);
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.mountStorage(FS, IDBFS, folderPath, samplePath, function (ok) {
        wakeUp(ok ? 1 : 0);
      });
    });
  },

  velkards_storage_room: function () {
    return Module.page.storageRoom();
  },

  velkards_store_file__deps: ['$FS', '$IDBFS'],
  velkards_store_file: function (path, bytes, length) {
    var targetPath = UTF8ToString(path);
    var contents = HEAPU8.slice(bytes, bytes + length);
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.storeFile(targetPath, contents, function (ok) {
        wakeUp(ok ? 1 : 0);
      });
    });
  },
});
