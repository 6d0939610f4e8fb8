// The page's front end: loads the module, runs the program one main-loop pass
// at a time from animation frames, keeps the machine a bounded amount ahead
// of the audio clock, plays the machine's sound through an AudioWorklet and
// shows the picture of the sound being heard. Appended to emscripten's loader
// (quellorbinade.js); does nothing outside a page (the loader also runs under
// Node.js for the determinism check).
(function () {
  'use strict';
  if (typeof window === 'undefined' || typeof document === 'undefined') return;

  const kRefreshHz = 70;          // the 400-line VGA mode's refresh, the live default fps
  const kStepBudgetMs = 4;        // main-thread time the machine may take per animation frame
  const kMaxWallLagSeconds = 0.25;  // a silent run further behind stops catching up
  const kBarSeconds = 3;          // the control bar fades after this long without input
  const kDoubleTapMs = 300;
  const kPictureWidth = 1600, kPictureHeight = 1200;  // saved pictures, as the offline default
  // Canvas backing sizes: crt at three rows per scan line (the filter's own
  // resolution, scaled smoothly by the browser), raw at the scanout's.
  const kCrtSize = [320, 1200], kRawSize = [320, 400];
  const kPauseUsage = 72;  // USB HID usage of Pause

  // KeyboardEvent.code to USB HID usage (the numbering the host's key table uses).
  const kUsage = (() => {
    const u = {};
    for (let i = 0; i < 26; ++i) u['Key' + String.fromCharCode(65 + i)] = 4 + i;
    for (let i = 1; i <= 9; ++i) u['Digit' + i] = 29 + i;
    u.Digit0 = 39;
    Object.assign(u, {
      Enter: 40, Escape: 41, Backspace: 42, Tab: 43, Space: 44, Minus: 45, Equal: 46,
      BracketLeft: 47, BracketRight: 48, Backslash: 49, IntlHash: 50, Semicolon: 51, Quote: 52,
      Backquote: 53, Comma: 54, Period: 55, Slash: 56, CapsLock: 57, PrintScreen: 70,
      ScrollLock: 71, Pause: 72, Insert: 73, Home: 74, PageUp: 75, Delete: 76, End: 77,
      PageDown: 78, ArrowRight: 79, ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82, NumLock: 83,
      NumpadDivide: 84, NumpadMultiply: 85, NumpadSubtract: 86, NumpadAdd: 87, NumpadEnter: 88,
      Numpad0: 98, NumpadDecimal: 99, IntlBackslash: 100, ContextMenu: 101,
      ControlLeft: 224, ShiftLeft: 225, AltLeft: 226, MetaLeft: 227,
      ControlRight: 228, ShiftRight: 229, AltRight: 230, MetaRight: 231,
    });
    for (let i = 1; i <= 9; ++i) u['Numpad' + i] = 88 + i;
    for (let i = 1; i <= 12; ++i) u['F' + i] = 57 + i;
    return u;
  })();

  // The sink at the end of the audio graph: plays what the machine made, in
  // order, and reports how many sample frames it has consumed. It starts
  // (and starts again after a reset) once the buffer holds `prime` frames,
  // so the first passes' slower start (the engine compiling) leaves no gap;
  // a gap after that is an underrun.
  const kWorkletSource = `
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
      }
      else if ('counting' in d) this.counting = d.counting;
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
`;

  const $ = (id) => document.getElementById(id);
  const stage = $('stage'), canvas = $('screen'), bar = $('bar');
  const context2d = canvas.getContext('2d', { alpha: false });

  const params = new URLSearchParams(location.search);
  const autostart = params.get('autostart') === '1';
  const bufferRefreshes = Math.max(0.5, Math.min(20, Number(params.get('buffer')) || 2));

  // The command line: the address's args split at white space, then t as
  // --from (unless the link names the exact moment, `at`, which decides).
  function commandLine() {
    const args = (params.get('args') || '').split(/\s+/).filter((a) => a.length > 0);
    const t = params.get('t');
    if (t !== null && t !== '' && momentAsked() === null) args.push('--from', t);
    return args;
  }

  // The machine time (PIT clocks) of the picture a copied link shows, or null.
  function momentAsked() {
    const at = params.get('at');
    return at !== null && /^[0-9]{1,15}$/.test(at) ? Number(at) : null;
  }

  // Figures for the tests and for measuring (window.q2stats).
  const stats = {
    loadStart: performance.now(), wasmBytes: 0, moduleReady: 0, startupMs: 0, startPressed: 0,
    firstPicture: 0, pictures: 0, steps: 0, stepMs: 0, longestStepMs: 0,
    longestCallbackMs: 0, longestSteadyCallbackMs: 0, longestDrawMs: 0, slowCallbacks: 0, callbacks: 0, callbackMs: 0, longestPumpGapMs: 0, runMs: 0, underruns: 0, underrunFrames: 0,
    audioState: 'none', audioRate: 0, baseLatency: 0, outputLatency: 0, leadFrames: 0,
    framesProduced: 0, framesConsumed: 0, sceneTime: 0, shownMoment: -1, ended: false, exitCode: null,
    longTasks: [], errors: [], gaps: [],
  };
  window.q2stats = stats;
  if (typeof PerformanceObserver !== 'undefined' &&
      (PerformanceObserver.supportedEntryTypes || []).includes('longtask')) {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) stats.longTasks.push([Math.round(e.startTime), Math.round(e.duration)]);
    }).observe({ entryTypes: ['longtask'] });
  }

  let M = null;          // the module
  let run = null;        // the running presentation
  let audio = null;      // { context, node, rate }
  let consumed = { frames: 0, at: 0 };  // the worklet's last report
  let rawLook = false;
  let barTimer = 0;
  let noteTimer = 0;

  function show(panel) {
    for (const id of ['loading', 'startpanel', 'endpanel', 'errorpanel']) $(id).hidden = id !== panel;
  }

  function note(text) {
    const n = $('note');
    n.textContent = text;
    n.hidden = false;
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => { n.hidden = true; }, 2500);
  }

  function fail(text) {
    $('errortext').textContent = text;
    show('errorpanel');
  }

  // ---- loading -------------------------------------------------------------

  async function fetchWasm() {
    const response = await fetch('quellorbinade.wasm');
    if (!response.ok) throw new Error('quellorbinade.wasm: ' + response.status);
    const total = Number(response.headers.get('Content-Length')) || 0;
    const reader = response.body.getReader();
    const chunks = [];
    let received = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      received += value.length;
      $('progress').value = total ? received / total : 0;
      $('progresstext').textContent = total
        ? `loading ${Math.round(received / 1024)} of ${Math.round(total / 1024)} KiB`
        : `loading ${Math.round(received / 1024)} KiB`;
    }
    const bytes = new Uint8Array(received);
    let at = 0;
    for (const c of chunks) { bytes.set(c, at); at += c.length; }
    stats.wasmBytes = received;
    return bytes;
  }

  function cString(text) {
    const n = M.lengthBytesUTF8(text) + 1;
    const p = M._malloc(n);
    M.stringToUTF8(text, p, n);
    return p;
  }

  async function load() {
    try {
      const wasmBinary = await fetchWasm();
      M = await createQuellorbinade({
        wasmBinary,
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
      });
    } catch (e) {
      fail('The presentation could not be loaded: ' + e);
      return;
    }
    stats.moduleReady = performance.now();
    // The program's start-up in a task of its own, after the module's.
    await new Promise((done) => setTimeout(done, 0));
    if (!newRun() || run.ended) return;  // refused, or ended in its start-up (help text)
    if (autostart) {
      setTimeout(start, 0);
    } else {
      show('startpanel');
      $('startbutton').focus();
    }
  }

  // ---- a run ---------------------------------------------------------------

  // A fresh machine with the address's command line; false when it cannot run.
  function newRun() {
    if (run) M._q2_delete(run.page);
    const args = cString(commandLine().join('\n'));
    const begin = performance.now();
    const page = M._q2_new(args);
    stats.startupMs = performance.now() - begin;
    M._free(args);
    const error = M.UTF8ToString(M._q2_error(page));
    if (error) {
      M._q2_delete(page);
      run = null;
      fail('quellorbinade: ' + error);
      return false;
    }
    run = {
      page, started: false, ended: false, rate: M._q2_rate_hz(page), fps: M._q2_fps(page),
      mute: M._q2_mute(page) !== 0, produced: 0, posted: 0, audioBase: null, consumedOrigin: 0,
      wallStart: 0, wallOffset: 0, shownNumber: -1, shownLook: null, paused: false, lastPump: 0,
    };
    stats.ended = false;
    stats.exitCode = null;
    rawLook = M._q2_raw_look(page) !== 0;
    updateLookButton();
    if (M._q2_ended(page)) {
      finish();  // the program ended in its start-up (help text)
      return true;
    }
    if (momentAsked() !== null) M._q2_seek_moment(page, momentAsked());
    // A seek's picture shows at once, under the start control.
    if (M._q2_frames_stepped(page) > 0) draw(0, true);
    return true;
  }

  function start() {
    if (!run || run.started || run.ended) return;
    run.started = true;
    stats.startPressed = performance.now();
    show(null);
    if (M._q2_fullscreen(run.page)) toggleFullscreen();
    if (!run.mute) startAudio();
    run.wallStart = performance.now();
    requestAnimationFrame(frame);
  }

  async function startAudio() {
    try {
      if (!audio || audio.rate !== run.rate) {
        if (audio) audio.context.close();
        const context = new AudioContext({ sampleRate: run.rate, latencyHint: 'interactive' });
        audio = { context, node: null, rate: run.rate };
        context.resume();  // inside the gesture where there is one
        const url = URL.createObjectURL(new Blob([kWorkletSource], { type: 'text/javascript' }));
        await context.audioWorklet.addModule(url);
        URL.revokeObjectURL(url);
        const node = new AudioWorkletNode(context, 'q2-output',
                                          { numberOfInputs: 0, outputChannelCount: [2] });
        node.port.onmessage = (e) => {
          consumed = { frames: e.data.consumed, at: performance.now() };
          stats.underruns = e.data.underruns;
          stats.underrunFrames = e.data.underrunFrames;
          stats.gaps = e.data.gaps;
          pump(performance.now());  // the sound moved on: so may the machine
        };
        node.connect(context.destination);
        audio.node = node;
      } else {
        audio.node.port.postMessage({ reset: true });
        audio.context.resume();
      }
    } catch (e) {
      console.warn('quellorbinade: no sound (' + e + '); running silent');
      audio = null;
    }
  }

  function audioRunning() {
    return audio && audio.node && audio.context.state === 'running';
  }

  // Sample frames heard so far in this run: the worklet's count (moved on by
  // the time since its report, never past what it was given) while the sound
  // plays, else the wall clock.
  function position(now) {
    if (audioRunning() && run.audioBase === null) {
      // The sound starts now: what the machine makes from here on is played.
      run.audioBase = run.produced;
      run.posted = run.produced;
      run.consumedOrigin = consumed.frames;
    }
    if (run.audioBase !== null && audioRunning()) {
      const since = Math.max(0, now - consumed.at) * run.rate / 1000;
      const frames = run.audioBase + consumed.frames - run.consumedOrigin + since;
      return Math.min(frames, run.posted);
    }
    let wall = (now - run.wallStart) / 1000 * run.rate + run.wallOffset;
    if (wall - run.produced > kMaxWallLagSeconds * run.rate) {
      run.wallOffset -= wall - run.produced;
      wall = run.produced;
    }
    return wall;
  }

  function postSound() {
    const count = M._q2_step_sample_count(run.page);
    if (count === 0) return;
    if (run.audioBase === null || !audioRunning()) return;
    const from = M._q2_step_samples(run.page) >> 1;
    const pcm = M.HEAP16.subarray(from, from + count);
    const samples = new Float32Array(count);
    for (let i = 0; i < count; ++i) samples[i] = pcm[i] / 32768;
    const prime = bufferRefreshes * run.rate / kRefreshHz;
    audio.node.port.postMessage({ samples, counting: !document.hidden, prime }, [samples.buffer]);
    run.posted += count / 2;
  }

  // Runs the machine until it is `lead` sample frames ahead of what is heard,
  // for at most kStepBudgetMs; from every animation frame and every report
  // of the worklet, so the sound is topped up as it is consumed. Returns
  // the position heard, or null once the program has ended.
  function pump(now) {
    if (!run || !run.started || run.ended) return null;
    const begin = performance.now();
    // How long the page went without topping up the sound (a main thread
    // kept from running longer than the buffer lasts means a gap).
    if (run.audioBase !== null && run.lastPump) {
      stats.longestPumpGapMs = Math.max(stats.longestPumpGapMs, begin - run.lastPump);
    }
    run.lastPump = begin;
    const heard = position(now);
    const lead = bufferRefreshes * run.rate / kRefreshHz;
    stats.leadFrames = lead;
    const deadline = begin + kStepBudgetMs;
    while (run.produced < heard + lead && performance.now() < deadline) {
      const s = performance.now();
      M._q2_step(run.page);
      const ms = performance.now() - s;
      stats.steps += 1;
      stats.stepMs += ms;
      stats.longestStepMs = Math.max(stats.longestStepMs, ms);
      if (M._q2_ended(run.page)) { finish(); return null; }
      postSound();
      run.produced = M._q2_frames_produced(run.page);
    }
    stats.longestCallbackMs = Math.max(stats.longestCallbackMs, performance.now() - begin);
    return heard;
  }

  function frame(now) {
    if (!run || run.ended) return;
    const begin = performance.now();
    const heard = pump(now);
    if (heard === null) return;
    let latency = 0;
    if (run.audioBase !== null && audioRunning()) {
      latency = ((audio.context.baseLatency || 0) + (audio.context.outputLatency || 0)) * run.rate;
    }
    const drawBegin = performance.now();
    draw(Math.max(0, heard - latency), false);
    stats.longestDrawMs = Math.max(stats.longestDrawMs, performance.now() - drawBegin);
    const ms = performance.now() - begin;
    if (ms > 8) stats.slowCallbacks += 1;
    // After the first second (the engine compiling the code as it first runs).
    if (performance.now() - run.wallStart > 1000) {
      stats.longestSteadyCallbackMs = Math.max(stats.longestSteadyCallbackMs, ms);
    }
    stats.callbacks += 1;
    stats.callbackMs += ms;
    stats.runMs = performance.now() - run.wallStart;
    stats.longestCallbackMs = Math.max(stats.longestCallbackMs, ms);
    stats.framesProduced = run.produced;
    stats.framesConsumed = consumed.frames - run.consumedOrigin;
    stats.audioState = audio ? audio.context.state : 'none';
    stats.audioRate = audio ? audio.context.sampleRate : 0;
    stats.baseLatency = audio ? audio.context.baseLatency || 0 : 0;
    stats.outputLatency = audio ? audio.context.outputLatency || 0 : 0;
    requestAnimationFrame(frame);
  }

  // Shows the picture heard at sample frame `heard` (the latest for -1).
  function draw(heard, force) {
    const changed = M._q2_choose(run.page, heard);
    if (!changed && !force && run.shownLook === rawLook) return;
    const [w, h] = rawLook ? kRawSize : kCrtSize;
    const ptr = M._q2_render(run.page, rawLook ? 1 : 0, w, h);
    if (!ptr) return;
    if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
    canvas.classList.toggle('raw', rawLook);
    const pixels = new Uint8ClampedArray(M.HEAPU8.buffer, ptr, w * h * 4);
    context2d.putImageData(new ImageData(pixels, w, h), 0, 0);
    run.shownLook = rawLook;
    run.shownNumber = M._q2_shown_number(run.page);
    stats.sceneTime = M._q2_shown_scene_time(run.page);
    stats.shownMoment = M._q2_shown_moment(run.page);
    stats.pictures += 1;
    if (!stats.firstPicture && run.started) stats.firstPicture = performance.now();
  }

  function finish() {
    run.ended = true;
    stats.ended = true;
    stats.exitCode = M._q2_exit_code(run.page);
    if (audio && audio.node) audio.node.port.postMessage({ counting: false });
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    const text = M.UTF8ToString(M._q2_console(run.page)).replace(/^\n+|\s+$/g, '');
    $('consoletext').textContent = text;
    $('consoletext').hidden = text.length === 0;
    $('endtext').textContent = stats.exitCode === 0
      ? 'the presentation has ended'
      : 'the presentation ended with exit code ' + stats.exitCode;
    bar.hidden = true;
    show('endpanel');
    $('againbutton').focus();
  }

  function again() {
    if (newRun() && !run.ended) start();
  }

  // ---- controls ------------------------------------------------------------

  function sendPause() {
    if (!run || !run.started || run.ended) return;
    M._q2_key(run.page, kPauseUsage, 1);
    M._q2_key(run.page, kPauseUsage, 0);
    run.paused = !run.paused;
    $('pausebutton').textContent = run.paused ? 'resume' : 'pause';
  }

  function fullscreenSupported() {
    return !!(stage.requestFullscreen && document.fullscreenEnabled !== false);
  }

  function toggleFullscreen() {
    if (!fullscreenSupported()) {
      stage.classList.toggle('filled');  // the picture fills the page instead
      fit();
      return;
    }
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    stage.requestFullscreen({ navigationUI: 'hide' }).then(() => {
      // Where the browser lets the page keep Escape in full screen, it reaches the intro.
      if (navigator.keyboard && navigator.keyboard.lock) {
        navigator.keyboard.lock(['Escape']).then(() => { keyboardLocked = true; }, () => {});
      }
    }, () => { stage.classList.toggle('filled'); fit(); });
  }
  let keyboardLocked = false;
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement) keyboardLocked = false;
    fit();
  });

  function savePicture() {
    if (!run || run.shownNumber < 0) return;
    const ptr = M._q2_render(run.page, rawLook ? 1 : 0, kPictureWidth, kPictureHeight);
    if (!ptr) return;
    const c = document.createElement('canvas');
    c.width = kPictureWidth;
    c.height = kPictureHeight;
    const pixels = new Uint8ClampedArray(M.HEAPU8.buffer, ptr, kPictureWidth * kPictureHeight * 4);
    c.getContext('2d').putImageData(new ImageData(pixels, kPictureWidth, kPictureHeight), 0, 0);
    run.shownLook = null;  // the canvas picture is filtered again at its own size
    const number = String(Math.floor(run.shownNumber)).padStart(6, '0');
    c.toBlob((blob) => {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = `quellorbinade-${number}.png`;
      a.click();
      setTimeout(() => URL.revokeObjectURL(a.href), 10000);
      note('picture saved as ' + a.download);
    }, 'image/png');
  }

  // The scene time to read, and the exact moment of the picture shown: a
  // seek there shows this very picture again (the picture at a scene time
  // depends on everything before it).
  function momentLink() {
    const url = new URL(location.href);
    url.searchParams.set('t', (Math.floor(stats.sceneTime * 100) / 100).toFixed(2));
    const moment = M._q2_shown_moment(run.page);
    if (moment >= 0) url.searchParams.set('at', String(moment));
    else url.searchParams.delete('at');
    return url.toString();
  }

  function copyLink() {
    const link = momentLink();
    const fallback = () => { window.prompt('a link to this moment', link); };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(link).then(() => note('link copied: ' + link), fallback);
    } else {
      fallback();
    }
  }

  function updateLookButton() {
    $('lookbutton').textContent = 'look: ' + (rawLook ? 'raw' : 'crt');
  }

  function toggleLook() {
    rawLook = !rawLook;
    updateLookButton();
    fit();
    if (run && run.shownNumber >= 0) draw(-2, true);
  }

  function showBar() {
    if (!run || !run.started || run.ended) return;
    bar.hidden = false;
    requestAnimationFrame(() => bar.classList.add('shown'));
    clearTimeout(barTimer);
    barTimer = setTimeout(() => bar.classList.remove('shown'), kBarSeconds * 1000);
  }

  // The picture in its 4:3 shape, as large as the window allows.
  function fit() {
    const w = Math.min(innerWidth, innerHeight * 4 / 3);
    canvas.style.width = Math.floor(w) + 'px';
    canvas.style.height = Math.floor(w * 3 / 4) + 'px';
  }
  window.addEventListener('resize', fit);
  fit();

  // ---- input ---------------------------------------------------------------

  const kModifierCodes = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight',
                                  'AltLeft', 'AltRight', 'MetaLeft', 'MetaRight']);

  function onKey(e, down) {
    if (!run) return;
    if (!run.started && !run.ended) {
      if (down && !kModifierCodes.has(e.code) && !e.ctrlKey && !e.metaKey) {
        e.preventDefault();
        start();
      }
      return;
    }
    if (run.ended) return;
    // The page's own keys.
    if (e.code === 'F11' || e.code === 'F12' || e.code === 'Space') {
      e.preventDefault();
      if (down && !e.repeat) {
        if (e.code === 'F11') toggleFullscreen();
        else if (e.code === 'F12') savePicture();
        else sendPause();
      }
      return;
    }
    if (e.code === 'Escape' && document.fullscreenElement && !keyboardLocked) {
      return;  // the browser leaves full screen; the next Escape ends the presentation
    }
    if (e.code === 'Pause' && down) {
      run.paused = !run.paused;
      $('pausebutton').textContent = run.paused ? 'resume' : 'pause';
    }
    const usage = kUsage[e.code];
    if (usage === undefined) return;
    // Browser shortcuts (Ctrl or Meta with a key) keep working; the key still reaches the machine.
    if (!(e.ctrlKey || e.metaKey) || kModifierCodes.has(e.code)) e.preventDefault();
    M._q2_key(run.page, usage, down ? 1 : 0);
  }
  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));

  $('startbutton').addEventListener('click', start);
  $('againbutton').addEventListener('click', again);
  $('pausebutton').addEventListener('click', sendPause);
  $('fullbutton').addEventListener('click', toggleFullscreen);
  $('lookbutton').addEventListener('click', toggleLook);
  $('picturebutton').addEventListener('click', savePicture);
  $('linkbutton').addEventListener('click', copyLink);
  // Buttons keep no focus, so Space and Enter go to the presentation.
  for (const b of bar.querySelectorAll('button')) b.addEventListener('mouseup', () => b.blur());

  stage.addEventListener('dblclick', (e) => { e.preventDefault(); toggleFullscreen(); });
  stage.addEventListener('mousemove', showBar);

  let tapTimer = 0;
  let lastTap = 0;
  function onTap(e) {
    e.preventDefault();  // no emulated mouse clicks after a tap
    if (!run) return;
    if (!run.started && !run.ended) { start(); return; }
    if (run.ended) return;
    showBar();
    const now = performance.now();
    if (now - lastTap < kDoubleTapMs) {
      clearTimeout(tapTimer);
      lastTap = 0;
      toggleFullscreen();
      return;
    }
    lastTap = now;
    tapTimer = setTimeout(sendPause, kDoubleTapMs);
  }
  stage.addEventListener('touchend', onTap, { passive: false });
  $('startpanel').addEventListener('touchend', (e) => {
    if (e.target.closest('details')) return;
    e.preventDefault();
    start();
  }, { passive: false });
  $('startpanel').addEventListener('click', (e) => {
    if (!e.target.closest('details')) start();
  });

  document.addEventListener('visibilitychange', () => {
    if (audio && audio.node) audio.node.port.postMessage({ counting: !document.hidden });
  });
  window.addEventListener('error', (e) => stats.errors.push(String(e.message)));

  load();
})();
