// The sink at the end of the audio graph: plays what the machine made, in
// order, and reports how many sample frames it has consumed. It starts (and
// starts again after a reset) once the buffer holds `prime` frames, so the
// first passes' slower start (the engine compiling) leaves no gap; a gap
// after that is an underrun. The function runs in the AudioWorklet's own
// scope: the page hands its text to audioWorklet.addModule, so it refers
// to nothing outside itself.
function q2WorkletScope() {
  class Q2Output extends AudioWorkletProcessor {
    constructor() {
      super();
      this.queue = []; this.head = 0; this.consumed = 0; this.quanta = 0;
      this.queued = 0; this.primed = false;
      this.counting = false; this.underruns = 0; this.underrunFrames = 0; this.gaps = [];
      this.port.onmessage = (e) => {
        const d = e.data;
        if (d.samples) {
          this.queue.push(d.samples); this.queued += d.samples.length / 2;
          this.counting = d.counting;
          if (this.queued >= d.prime) this.primed = true;
        } else if (d.reset) {
          this.queue = []; this.head = 0; this.queued = 0; this.primed = false; this.counting = false;
        } else if ('counting' in d) {
          this.counting = d.counting;
        }
      };
    }
    process(inputs, outputs) {
      const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
      const n = left.length;
      let i = 0;
      while (this.primed && i < n && this.queue.length) {
        const buf = this.queue[0];
        while (i < n && this.head < buf.length) {
          left[i] = buf[this.head]; right[i] = buf[this.head + 1]; this.head += 2; ++i;
        }
        if (this.head >= buf.length) { this.queue.shift(); this.head = 0; }
      }
      this.consumed += i;
      this.queued -= i;
      if (i < n) {
        left.fill(0, i); right.fill(0, i);
        if (this.counting && this.primed) {
          ++this.underruns; this.underrunFrames += n - i;
          if (this.gaps.length < 20) this.gaps.push([this.consumed, n - i, currentTime]);
        }
      }
      if (++this.quanta % 2 === 0 || i < n) {
        this.port.postMessage({ consumed: this.consumed, underruns: this.underruns,
                                underrunFrames: this.underrunFrames, gaps: this.gaps });
      }
      return true;
    }
  }
  registerProcessor('q2-output', Q2Output);
}
