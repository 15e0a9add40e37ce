// The sound card's audio node. Frames come in batches, each with the number
// of its first frame; frame n is played at the context's frame n - offset
// (the offset the page sets when the context starts), so every frame plays
// at its moment whatever the batches' delay. A missing frame holds the
// last level, as the card does; frames come too late are dropped. The page
// uses SonivexPlayer itself where the browser has no audio worklets.
class SonivexPlayer {
  constructor() {
    this.batches = [];
    this.offset = null;  // not playing yet: the level held
    this.held = 0;
    this.underruns = 0;
  }

  add(first, samples) {
    this.batches.push({first: first, samples: samples});
  }

  // Fills out with the frames from the context's frame `at` on.
  fill(out, at) {
    if (this.offset === null) {
      out.fill(this.held);
      return;
    }
    var f = this.offset + at, missing = false;
    for (var i = 0; i < out.length; i++, f++) {
      while (this.batches.length && this.batches[0].first + this.batches[0].samples.length <= f)
        this.batches.shift();
      var b = this.batches[0];
      if (b && b.first <= f)
        this.held = b.samples[f - b.first];
      else
        missing = true;
      out[i] = this.held;
    }
    if (missing)
      this.underruns++;
  }
}

if (typeof registerProcessor === 'function') {
  class SonivexOut extends AudioWorkletProcessor {
    constructor() {
      super();
      this.player = new SonivexPlayer();
      this.port.onmessage = (e) => {
        if (e.data.offset !== undefined)
          this.player.offset = e.data.offset;
        if (e.data.samples)
          this.player.add(e.data.first, e.data.samples);
      };
    }

    process(inputs, outputs) {
      var out = outputs[0];
      this.player.fill(out[0], currentFrame);
      for (var c = 1; c < out.length; c++)
        out[c].set(out[0]);
      return true;
    }
  }
  registerProcessor('sonivex-out', SonivexOut);

  // The microphone's samples, to the page in batches of 1024.
  class SonivexIn extends AudioWorkletProcessor {
    constructor() {
      super();
      this.batch = new Float32Array(1024);
      this.count = 0;
    }

    process(inputs) {
      var input = inputs[0] && inputs[0][0];
      if (input) {
        for (var i = 0; i < input.length; i++) {
          this.batch[this.count++] = input[i];
          if (this.count === this.batch.length) {
            this.port.postMessage(this.batch, [this.batch.buffer]);
            this.batch = new Float32Array(1024);
            this.count = 0;
          }
        }
      }
      return true;
    }
  }
  registerProcessor('sonivex-in', SonivexIn);
}
