// The sound queue at the end of the audio graph: plays what the machine
// made, in order, and reports how many sample frames it has consumed. It
// starts once it holds `prime` frames, so the first passes' slower start
// (the engine compiling) leaves no gap; a quantum it cannot fill after that
// is an underrun, which makes it wait for `prime` frames again (the page
// raises it after each), so the sound comes back in one piece, not crumbs.
// The queue serves both the AudioWorklet and, where there is none (a page
// that is not a secure context), a ScriptProcessor on the main thread.
class Q2SoundQueue {
  constructor() {
    this.queue = []; this.head = 0; this.consumed = 0; this.quanta = 0;
    this.queued = 0; this.primed = false; this.counting = false;
    this.underruns = 0; this.underrunFrames = 0; this.dry = false; this.gaps = [];
    // The viewer's: a pause plays silence and consumes nothing; the gain is
    // the volume (ramped over a quantum); peak is the loudest sample played
    // since the last report; epoch names the reset the consumed count is from.
    this.paused = false; this.gain = 1; this.gainNow = 1; this.peak = 0; this.epoch = 0;
    // Each queued buffer's first frame in the run's sound, and the first
    // frame played since the last reset (a seek's sound starts at its moment).
    this.froms = []; this.firstPlayed = null;
  }

  // A message of the page: samples, a reset (a new run or a seek: what is
  // queued is dropped and the count starts again), whether gaps count (not
  // while the page is hidden, nor after the end), the pause, the gain, or
  // frames to skip (a step while paused).
  take(d) {
    if (d.samples) {
      this.queue.push(d.samples); this.froms.push(d.from); this.queued += d.samples.length / 2;
      if (this.queued >= d.prime) this.primed = true;
    }
    if (d.reset) {
      this.queue = []; this.head = 0; this.queued = 0; this.primed = false; this.counting = false;
      this.consumed = 0; this.epoch = d.epoch; this.froms = []; this.firstPlayed = null;
    }
    if ('counting' in d) this.counting = d.counting;
    if ('paused' in d) this.paused = d.paused;
    if ('gain' in d) this.gain = d.gain;
    for (let n = d.skip || 0; n > 0 && this.queue.length;) {
      const buf = this.queue[0];
      const take = Math.min(n, (buf.length - this.head) / 2);
      this.head += 2 * take; n -= take; this.consumed += take; this.queued -= take;
      if (this.head >= buf.length) { this.queue.shift(); this.froms.shift(); this.head = 0; }
    }
  }

  // Fills one quantum; returns the report for the page, or null when none is due.
  fill(left, right, now) {
    const n = left.length;
    if (this.paused) {
      left.fill(0); right.fill(0);
      return ++this.quanta % 2 === 0 ? this.report() : null;
    }
    let i = 0;
    while (this.primed && i < n && this.queue.length) {
      const buf = this.queue[0];
      if (this.firstPlayed === null) this.firstPlayed = this.froms[0] + this.head / 2;
      while (i < n && this.head < buf.length) {
        left[i] = buf[this.head]; right[i] = buf[this.head + 1]; this.head += 2; ++i;
      }
      if (this.head >= buf.length) { this.queue.shift(); this.froms.shift(); this.head = 0; }
    }
    this.consumed += i;
    this.queued -= i;
    if (i < n) {
      left.fill(0, i); right.fill(0, i);
      if (this.primed && this.counting) {
        ++this.underruns; this.dry = true;
        if (this.gaps.length < 20) this.gaps.push([this.consumed, n - i, now]);
      }
      if (this.dry && this.counting) this.underrunFrames += n - i;
      this.primed = false;
    } else {
      this.dry = false;
    }
    this.applyGain(left, right);
    return ++this.quanta % 2 === 0 || i < n ? this.report() : null;
  }

  applyGain(left, right) {
    const n = left.length, from = this.gainNow, step = (this.gain - from) / n;
    let peak = this.peak;
    for (let i = 0; i < n; ++i) {
      const g = from + step * (i + 1);
      left[i] *= g;
      if (right !== left) right[i] *= g;
      peak = Math.max(peak, Math.abs(left[i]), Math.abs(right[i]));
    }
    this.gainNow = this.gain;
    this.peak = peak;
  }

  report() {
    const r = { consumed: this.consumed, underruns: this.underruns,
                underrunFrames: this.underrunFrames, gaps: this.gaps, epoch: this.epoch,
                peak: this.peak, gain: this.gainNow, paused: this.paused,
                firstPlayed: this.firstPlayed };
    this.peak = 0;
    return r;
  }
}

// The AudioWorklet's module: this function's text after the queue's, run in
// the worklet's own scope, so it refers to nothing else of the page.
function q2WorkletScope() {
  class Q2Output extends AudioWorkletProcessor {
    constructor() {
      super();
      this.sound = new Q2SoundQueue();
      this.port.onmessage = (e) => this.sound.take(e.data);
    }
    process(inputs, outputs) {
      const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
      const report = this.sound.fill(left, right, currentTime);
      if (report) this.port.postMessage(report);
      return true;
    }
  }
  registerProcessor('q2-output', Q2Output);
}
