// SPDX-License-Identifier: GPL-3.0-or-later
// The page's layout and the picture's scaling, laid out as the page starts,
// before anything is drawn, so that nothing moves once shown (the build puts
// this script inside the page for that).
//
// The game draws its 320 x 200 frame on the screen canvas; shown in whole
// device pixels per game pixel it is exact and shown as it is. Where it
// cannot be (the 4:3 picture, a box smaller than the frame), it is scaled
// sharply: first by whole pixels into a second canvas, then the small
// remainder smoothly by the browser, so that every row looks as tall as the
// next instead of alternating 2 and 3 pixels.
'use strict';

window.VelkardsPicture = function (frame, screen, sharp) {
  const sharpContext = sharp.getContext('2d', { alpha: false });
  let sharpOn = false;
  let wholeX = 1; // the sharp canvas's whole-pixel scale, across and down
  let wholeY = 1;

  // Copies rows top..bottom of the frame into the sharp canvas.
  function copy(top, bottom) {
    if (!sharpOn || bottom <= top) return;
    sharpContext.imageSmoothingEnabled = false;
    sharpContext.drawImage(screen, 0, top, 320, bottom - top,
      0, top * wholeY, 320 * wholeX, (bottom - top) * wholeY);
  }

  return {
    aspect: false,

    // The largest picture that fits a box of `width` x `height` CSS pixels:
    // sizes the frame element and the canvases, returns the picture's size.
    fit(width, height) {
      const dpr = window.devicePixelRatio || 1;
      const tall = this.aspect ? 240 : 200;
      const across = (width * dpr) / 320;
      const down = (height * dpr) / tall;
      const whole = Math.floor(Math.min(across, down));
      let w; // device pixels
      let h;
      if (whole >= 1) {
        w = 320 * whole;
        h = tall * whole;
      } else {
        const scale = Math.max(0, Math.min(across, down));
        w = 320 * scale;
        h = tall * scale;
      }
      const exact = !this.aspect && whole >= 1;
      frame.style.width = screen.style.width = sharp.style.width = w / dpr + 'px';
      frame.style.height = screen.style.height = sharp.style.height = h / dpr + 'px';
      const wasOn = sharpOn;
      sharpOn = !exact;
      sharp.hidden = exact;
      if (sharpOn) {
        const x = Math.max(1, Math.floor(w / 320));
        const y = Math.max(1, Math.floor(h / 200));
        if (!wasOn || x !== wholeX || y !== wholeY) {
          wholeX = x;
          wholeY = y;
          sharp.width = 320 * x;
          sharp.height = 200 * y;
          copy(0, 200);
        }
      }
      return { width: w / dpr, height: h / dpr };
    },

    drawn: copy,
  };
};

// Where everything goes: the players' controls on a touch screen (until a
// keyboard is used there; the page's box or ?touch=1 / ?touch=0 decide for
// good), none for the sides the computer plays, and the picture as large as
// fits beside them.
window.VelkardsLayout = function () {
  const root = document.documentElement;
  const params = new URLSearchParams(location.search);
  const stored = (key) => {
    try {
      return localStorage.getItem(key);
    } catch (e) {
      return null;
    }
  };
  const element = (id) => document.getElementById(id);
  const stage = element('stage');
  const info = element('info');
  const commands = element('commands');
  const pads = [element('pad1'), element('pad2')];
  const picture = window.VelkardsPicture(element('frame'), element('screen'), element('sharp'));
  picture.aspect = stored('velkards.aspect') === '1';

  const hasTouch = navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches;
  const asked = params.has('touch') ? (params.get('touch') === '0' ? '0' : '1') : stored('velkards.touch');
  let keyboardUsed = false;
  // The computer plays player 2 with ?opponent=LEVEL, unless ?opponent_side=1 or both.
  let computerSides = [];
  const level = params.get('opponent') || '';
  if (level !== '' && !/^(none|off|0)$/i.test(level)) {
    const side = (params.get('opponent_side') || '2').toLowerCase();
    computerSides = side === 'both' ? [0, 1] : side === '1' ? [0] : [1];
  }

  const touchShown = () => (asked === '1' || asked === '0' ? asked === '1' : hasTouch && !keyboardUsed);
  const players = () => pads.filter((p) => !p.hidden).length;

  // The picture as large as fits: below it the page's lines on a desktop; on
  // a touch screen the players' controls beside it (held across) or below it
  // (upright), and the keys' row, all without scrolling.
  function fit() {
    const full = document.fullscreenElement === stage;
    const touching = root.classList.contains('touch');
    let width;
    let height;
    if (full) {
      width = window.innerWidth;
      height = window.innerHeight;
    } else if (touching) {
      const vw = window.innerWidth;
      const vh = window.innerHeight;
      const under = info.offsetHeight + commands.offsetHeight + 12;
      if (vw > vh) {
        const side = players() === 0 ? 0 : Math.min(240, Math.max(150, vw * 0.2));
        width = vw - 2 * side;
        height = vh - under;
      } else {
        width = vw;
        height = Math.min(vh - under - (players() === 0 ? 0 : 170), vh * 0.6);
      }
    } else {
      width = stage.clientWidth;
      height = Math.max(200, window.innerHeight - 220);
    }
    const size = picture.fit(width, height);
    stage.style.height = full ? '100%' : size.height + 'px';
    stage.style.width = touching && !full ? size.width + 'px' : '';
  }

  function apply() {
    const on = touchShown();
    root.classList.toggle('touch', on);
    pads.forEach((pad, side) => (pad.hidden = !on || computerSides.includes(side)));
    commands.hidden = !on;
    fit();
  }

  apply();
  return {
    picture,
    fit,
    apply,
    touchShown,
    players,
    hasTouch,
    asked,
    // A key from a keyboard: on a touch screen the controls go, unless asked for.
    keyboardUsed() {
      if (keyboardUsed) return;
      keyboardUsed = true;
      if (asked === null && hasTouch) apply();
    },
    // The computer plays these sides (0, 1): their controls go.
    computerPlays(sides) {
      computerSides = sides;
      apply();
    },
  };
};

window.velkardsLayout = window.VelkardsLayout();
