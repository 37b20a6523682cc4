// SPDX-License-Identifier: GPL-3.0-or-later
// The picture's size and scaling. The game draws its 320 x 200 frame on the
// screen canvas; shown in whole device pixels per game pixel it is exact and
// shown as it is. Where it cannot be (the 4:3 picture, a box smaller than
// the frame), it is scaled sharply: first by whole pixels into a second
// canvas, then the small remainder smoothly by the browser, so that every
// row looks as tall as the next instead of alternating 2 and 3 pixels.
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
        const scale = Math.min(across, down);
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
