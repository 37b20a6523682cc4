// SPDX-License-Identifier: GPL-3.0-or-later
// The speaker's samples, made by the game on the page's thread, played on the
// audio thread. The processor asks for more while it still holds enough for a
// few blocks, so a page busy for a moment does not break the sound.
'use strict';

const ringSize = 8192;
const askBelow = 1024;
const chunk = 512;

class SpeakerProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.ring = new Float32Array(ringSize);
    this.read = 0;
    this.count = 0;
    this.asked = false;
    this.port.onmessage = (event) => {
      const samples = event.data;
      for (let i = 0; i < samples.length && this.count < ringSize; i++) {
        this.ring[(this.read + this.count) % ringSize] = samples[i];
        this.count++;
      }
      this.asked = false;
      this.ask();
    };
    this.ask();
  }

  ask() {
    if (this.asked || this.count >= askBelow) return;
    this.asked = true;
    this.port.postMessage(chunk);
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    for (let i = 0; i < out.length; i++) {
      if (this.count > 0) {
        out[i] = this.ring[this.read];
        this.read = (this.read + 1) % ringSize;
        this.count--;
      } else {
        out[i] = 0;
      }
    }
    this.ask();
    return true;
  }
}

registerProcessor('velkards-speaker', SpeakerProcessor);
