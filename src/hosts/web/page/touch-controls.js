// SPDX-License-Identifier: GPL-3.0-or-later
// On-screen controls for a touch screen: a direction pad and a fire button for
// each player, played as the game pads are (the same inputs, the same key
// map), a row of the keys the game's screens take, and the device's own
// keyboard for a name. Every finger is followed on its own, so two players
// can play on one tablet; a finger sliding from one direction to the next
// lets go of the first as it takes the second, as on a real pad.
'use strict';

window.VelkardsTouch = function (game) {
  const root = document.documentElement;
  const layout = window.velkardsLayout;
  const pads = [document.getElementById('pad1'), document.getElementById('pad2')];
  const commands = document.getElementById('commands');
  const nameKeys = document.getElementById('name-keys');
  const box = document.getElementById('touch');
  const controlNumbers = { up: 0, down: 1, left: 2, right: 3, a: 4 };

  box.checked = layout.touchShown();
  box.addEventListener('change', () => {
    try {
      localStorage.setItem('velkards.touch', box.checked ? '1' : '0');
    } catch (e) {
      // Kept for this visit only.
    }
    location.reload();
  });

  // A keyboard's key (not the device's own keyboard typing a name).
  document.addEventListener('keydown', (event) => {
    if (!event.isTrusted || event.target === nameKeys || event.key === 'Unidentified') return;
    if (event.target.closest && event.target.closest('input, textarea, select')) return;
    layout.keyboardUsed();
    box.checked = layout.touchShown();
  }, true);

  // ------------------------------------------------------------ pads

  // What each finger holds: pointer id -> { pad, control }.
  const held = new Map();

  function press(pointer, pad, control) {
    const before = held.get(pointer);
    if (before && before.pad === pad && before.control === control) return;
    if (before) game.sendPad(before.pad, controlNumbers[before.control], false);
    if (control === null) {
      held.delete(pointer);
      return;
    }
    held.set(pointer, { pad, control });
    game.sendPad(pad, controlNumbers[control], true);
  }

  function letGo(pointer) {
    press(pointer, 0, null);
  }

  // Where each cross is on the screen, measured at its first touch and again
  // only once the layout may have moved it: measuring at every move of a
  // finger would have the browser lay the page out in the middle of a touch.
  const crossBoxes = new Map(); // cross -> its box while the layout stands
  const forgetBoxes = () => crossBoxes.clear();
  window.addEventListener('resize', forgetBoxes);
  document.addEventListener('fullscreenchange', forgetBoxes);
  if (typeof ResizeObserver === 'function') {
    // The picture, the lines under it and the keys' row share the screen
    // with the pads: when one of them changes size, the crosses move.
    const watch = new ResizeObserver(forgetBoxes);
    for (const id of ['game', 'stage', 'info', 'commands', 'pad1', 'pad2']) {
      watch.observe(document.getElementById(id));
    }
  }
  function boxOf(cross) {
    let box = crossBoxes.get(cross);
    if (!box) {
      box = cross.getBoundingClientRect();
      crossBoxes.set(cross, box);
    }
    return box;
  }

  // The direction of a finger at (x, y) on a cross: the side it is furthest
  // towards, none in the small middle.
  function direction(cross, x, y) {
    const r = boxOf(cross);
    const dx = x - (r.left + r.width / 2);
    const dy = y - (r.top + r.height / 2);
    if (Math.hypot(dx, dy) < Math.min(r.width, r.height) * 0.1) return null;
    if (Math.abs(dx) > Math.abs(dy)) return dx < 0 ? 'left' : 'right';
    return dy < 0 ? 'up' : 'down';
  }

  pads.forEach((element, pad) => {
    const cross = element.querySelector('.cross');
    const fire = element.querySelector('.fire');
    const follow = (event) => {
      if (!held.has(event.pointerId) && event.type !== 'pointerdown') return;
      press(event.pointerId, pad, direction(cross, event.clientX, event.clientY));
    };
    cross.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      game.touched(event);
      cross.setPointerCapture(event.pointerId);
      follow(event);
    });
    cross.addEventListener('pointermove', follow, { passive: true });
    fire.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      game.touched(event);
      fire.setPointerCapture(event.pointerId);
      press(event.pointerId, pad, 'a');
    });
    for (const part of [cross, fire]) {
      part.addEventListener('pointerup', (event) => letGo(event.pointerId));
      part.addEventListener('pointercancel', (event) => letGo(event.pointerId));
      part.addEventListener('lostpointercapture', (event) => letGo(event.pointerId));
    }
    // A screen reader's or a keyboard's press of one control: pressed and let go.
    element.addEventListener('click', (event) => {
      const control = event.target.dataset && event.target.dataset.control;
      if (event.detail !== 0 || !control) return;
      game.sendPad(pad, controlNumbers[control], true);
      game.sendPad(pad, controlNumbers[control], false);
    });
  });

  // ------------------------------------------------------------ the keys' row

  const keysDown = new Map(); // pointer id -> the button it holds
  for (const button of commands.querySelectorAll('button[data-code]')) {
    const down = (event) => {
      event.preventDefault();
      game.touched(event);
      button.setPointerCapture(event.pointerId);
      keysDown.set(event.pointerId, button);
      game.sendKey(button.dataset.code, button.dataset.key, true);
    };
    const up = (event) => {
      if (keysDown.get(event.pointerId) !== button) return;
      keysDown.delete(event.pointerId);
      game.sendKey(button.dataset.code, button.dataset.key, false);
    };
    button.addEventListener('pointerdown', down);
    button.addEventListener('pointerup', up);
    button.addEventListener('pointercancel', up);
    button.addEventListener('lostpointercapture', up);
    button.addEventListener('click', (event) => {
      if (event.detail !== 0) return;
      game.sendKey(button.dataset.code, button.dataset.key, true);
      game.sendKey(button.dataset.code, button.dataset.key, false);
    });
  }

  // ------------------------------------------------------------ the device's keyboard

  // The field always holds one blank, so that the keyboard's backspace has
  // something to take even when the name is empty; what it types goes to the
  // game as key presses.
  const resting = ' ';
  function rest() {
    nameKeys.value = resting;
    nameKeys.setSelectionRange(1, 1);
  }
  function typeKey(code, key) {
    game.sendKey(code, key, true);
    game.sendKey(code, key, false);
  }
  function typeCharacter(c) {
    if (/^[a-z]$/i.test(c)) typeKey('Key' + c.toUpperCase(), c);
    else if (/^[0-9]$/.test(c)) typeKey('Digit' + c, c);
    else if (c === ' ') typeKey('Space', ' ');
  }
  document.getElementById('type-name').addEventListener('click', () => {
    rest();
    nameKeys.focus();
  });
  nameKeys.addEventListener('input', () => {
    const value = nameKeys.value;
    if (value.length < resting.length) {
      typeKey('Backspace', 'Backspace');
    } else {
      for (const c of value.slice(resting.length)) typeCharacter(c);
    }
    rest();
  });
  nameKeys.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      typeKey('Enter', 'Enter');
    } else if (event.key === 'Backspace' && nameKeys.value === resting) {
      // The keyboard's backspace on the blank: taken here, the blank stays.
      event.preventDefault();
      typeKey('Backspace', 'Backspace');
    }
  });

  // ------------------------------------------------------------ the page under the fingers

  const area = document.getElementById('game');
  area.addEventListener('contextmenu', (event) => {
    if (root.classList.contains('touch')) event.preventDefault();
  });
  const more = document.getElementById('more');
  const showMore = (on) => {
    root.classList.toggle('more', on);
    more.setAttribute('aria-expanded', on ? 'true' : 'false');
  };
  more.addEventListener('click', () => showMore(true));
  document.getElementById('back-to-game').addEventListener('click', () => showMore(false));

  return {
    // Nothing stays held when the page loses the game.
    releaseAll() {
      for (const pointer of [...held.keys()]) letGo(pointer);
      for (const [pointer, button] of [...keysDown]) {
        keysDown.delete(pointer);
        game.sendKey(button.dataset.code, button.dataset.key, false);
      }
    },
  };
};
