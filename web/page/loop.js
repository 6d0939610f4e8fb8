// Loading, a run, and the frame loop: the machine stepped until it is the
// buffer's lead ahead of the sound heard, the picture of that sound drawn.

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

async function fetchWasm() {
  const response = await fetch('quellorbinade.wasm');
  if (!response.ok) throw new Error('quellorbinade.wasm: ' + response.status);
  if (!response.body || !response.body.getReader) {
    // No streaming: the whole file at once, without progress.
    $('progress').removeAttribute('value');
    return new Uint8Array(await response.arrayBuffer());
  }
  // A compressed response's length is the compressed size, while the
  // stream gives the file's own bytes: no total then.
  const encoding = (response.headers.get('Content-Encoding') || 'identity').trim();
  const total = encoding === 'identity' ? Number(response.headers.get('Content-Length')) || 0 : 0;
  if (!total) $('progress').removeAttribute('value');
  const reader = response.body.getReader();
  const chunks = [];
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    received += value.length;
    if (total) $('progress').value = Math.min(1, received / total);
    $('progresstext').textContent = total
      ? `loading ${Math.round(received / 1024)} of ${Math.round(total / 1024)} KiB`
      : `loading ${Math.round(received / 1024)} KiB`;
  }
  const bytes = new Uint8Array(received);
  let at = 0;
  for (const c of chunks) { bytes.set(c, at); at += c.length; }
  return bytes;
}

function instantiate(wasmBinary) {
  return createQuellorbinade({
    wasmBinary,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  });
}

function cString(text) {
  const n = M.lengthBytesUTF8(text) + 1;
  const p = M._malloc(n);
  M.stringToUTF8(text, p, n);
  return p;
}

// What the page cannot do here, in a line that says what to do instead;
// empty when it can run.
function cannotRun() {
  if (location.protocol === 'file:') {
    return 'This page has to be served, not opened as a file: in the source folder run ' +
           '`node web/serve.mjs` (after `make web`) and open the address it prints ' +
           '(README, "In a browser").';
  }
  if (typeof WebAssembly === 'undefined') {
    return 'This browser has no WebAssembly, which the presentation is made of: open the page ' +
           'in a current browser (with WebAssembly turned on).';
  }
  if (bufferError) return 'quellorbinade: ' + bufferError;
  return '';
}

async function load() {
  const reason = cannotRun();
  if (reason) {
    fail(reason);
    return;
  }
  if (typeof AudioContext === 'undefined') {
    soundLine = 'no sound: this browser has no Web Audio (AudioContext); ' +
                'the presentation runs silent (a current browser plays it with sound)';
    $('soundline').textContent = soundLine;
    $('soundline').hidden = false;
  }
  try {
    M = await instantiate(await fetchWasm());
  } catch (e) {
    fail('The presentation could not be loaded: ' + e);
    return;
  }
  // The program's start-up in a task of its own, after the module's.
  await new Promise((done) => setTimeout(done, 0));
  // Refused, a text, or ended in its start-up (help text).
  if (!(await newRun()) || run.ended) return;
  if (autostart) {
    setTimeout(start, 0);
  } else {
    show('startpanel');
    $('startbutton').focus();
  }
}

// A question to the module about the command line, answered as a string it
// hands over.
function ask(entry, args) {
  const p = M[entry](args);
  const text = M.UTF8ToString(p);
  M._free(p);
  return text;
}

// What the command line answers before a run: a refusal (shown as an
// error), a text that ends it (shown on the closing screen), or nothing.
function beforeRun(line) {
  if (line.some((a) => a.includes('\0'))) {
    return { error: 'the command line holds a NUL character, which no argument can hold' };
  }
  const args = cString(line.join('\n'));
  const text = ask('_q2_text', args);
  let error = text ? '' : ask('_q2_scene_times_error', args);
  M._free(args);
  // ?t= is --from at the end of the command line; name it as the address does.
  const t = params.get('t');
  if (error.startsWith('--from') && t !== null && t !== '') error = error.replaceAll('--from', 't');
  return { error, text };
}

// A fresh machine with the address's command line, at the address's moment;
// resolves to false when it cannot run.
async function newRun() {
  if (run) M._q2_delete(run.page);
  run = null;
  const line = commandLine();
  const answer = beforeRun(line);
  if (answer.error) {
    fail('quellorbinade: ' + answer.error);
    return false;
  }
  if (answer.text) {
    showText(answer.text);
    return false;
  }
  const args = cString(line.join('\n'));
  const page = M._q2_new(args);
  M._free(args);
  const error = M.UTF8ToString(M._q2_error(page));
  if (error) {
    M._q2_delete(page);
    run = null;
    fail('quellorbinade: ' + error);
    return false;
  }
  run = {
    page, started: false, ended: false, exitCode: null, rate: M._q2_rate_hz(page),
    mute: M._q2_mute(page) !== 0, produced: 0, posted: 0, audioBase: null, consumedOrigin: 0,
    pending: [],  // the sound made before the sound started, while it may still start
    wallStart: 0, wallOffset: 0, shownNumber: -1, shownLook: null, sceneTime: 0, shownMoment: -1,
    soundBase: 0,  // the sample frame the sound on its way starts at (moved by a seek)
    hostPaused: false, pausedHeard: 0, pausedLatency: 0, song: null,
  };
  rawLook = M._q2_raw_look(page) !== 0;
  volume = M._q2_volume_percent(page);  // --volume
  muted = false;
  updateLookButton();
  if (M._q2_ended(page)) {
    finish();  // the program ended in its start-up (help text)
    return true;
  }
  if (momentAsked() !== null) M._q2_seek_moment(page, momentAsked());
  await landSeek();
  if (run === null || run.page !== page) return false;  // a newer run took its place
  if (M._q2_ended(page)) {
    finish();  // the program ended on its way to the moment
    return true;
  }
  // A seek's picture shows at once, under the start control.
  if (M._q2_frames_stepped(page) > 0) draw(0, true);
  return true;
}

// Main-thread time a slice of a seek takes, between animation frames.
const kSeekSliceMs = 24;
// A seek that takes longer than this shows its progress (a test may set
// window.q2SeekProgressMs before the page's script runs).
const kSeekProgressMs = typeof window.q2SeekProgressMs === 'number' ? window.q2SeekProgressMs : 500;

// Runs the seek under way for a slice of main-thread time; its share done,
// 1 once it has landed (or none is under way).
function seekSlice() {
  const deadline = performance.now() + kSeekSliceMs;
  let share = 0;
  do share = M._q2_seek_step(run.page, 1); while (share < 1 && performance.now() < deadline);
  return share;
}

// The seek the run starts with (the address's t or at), a slice an
// animation frame; its progress on the loading screen once it runs long.
async function landSeek() {
  const page = run.page, begin = performance.now();
  while (M._q2_seeking(page)) {
    const share = seekSlice();
    if (share < 1 && performance.now() - begin >= kSeekProgressMs) showSeekProgress(share);
    await new Promise((done) => requestAnimationFrame(done));
    if (run === null || run.page !== page) return;
  }
  hideSeekProgress();
}

// How far a long seek has come: on the loading screen while it shows, else
// over the picture.
function showSeekProgress(share) {
  const percent = Math.floor(Math.min(1, Math.max(0, share)) * 100);
  const text = `seeking ${percent} %`;
  const loading = !$('loading').hidden;
  if (loading) {
    $('progress').value = share;
    $('progresstext').textContent = text;
  } else {
    $('seekbar').style.width = percent + '%';
    $('seektext').textContent = text;
    $('seekprogress').hidden = false;
  }
  seekProgressShown(share, loading);
}
function hideSeekProgress() {
  $('seekprogress').hidden = true;
}
// For the tests' figures.
function seekProgressShown() {}

function start() {
  if (!run || run.started || run.ended) return;
  run.started = true;
  show(null);
  if (M._q2_fullscreen(run.page)) toggleFullscreen();
  if (!run.mute) startAudio();
  run.wallStart = performance.now();
  requestAnimationFrame(frame);
}

// Sample frames heard so far in this run: the worklet's count (moved on by
// the time since its report, never past what it was given) while the sound
// plays, else the wall clock.
function position(now) {
  if (run.hostPaused) return run.pausedHeard;
  if (audioRunning() && run.audioBase === null) startSound();
  if (run.audioBase !== null && audioRunning()) {
    const since = Math.max(0, now - consumed.at) * run.rate / 1000;
    const frames = run.audioBase + consumed.frames - run.consumedOrigin + since;
    return Math.min(frames, run.posted);
  }
  if (run.pending) {
    // The clock stands at the start while the sound is on its way, so none
    // of it is lost.
    if (soundStarting() && now - run.wallStart < kSoundStartWaitMs) return run.soundBase;
    // Silent (or waiting for a gesture): the wall clock from here on, and
    // the sound from the moment it starts.
    run.pending = null;
    run.wallStart = now;
    run.wallOffset = run.soundBase;
  }
  let wall = (now - run.wallStart) / 1000 * run.rate + run.wallOffset;
  if (wall - run.produced > kMaxWallLagSeconds * run.rate) {
    run.wallOffset -= wall - run.produced;
    wall = run.produced;
  }
  return wall;
}

// The sound starts: what the machine made while it was on its way first.
function startSound() {
  run.consumedOrigin = consumed.frames;
  run.audioBase = run.pending ? run.soundBase : run.produced;
  for (const p of run.pending || []) postSamples(p.samples, p.from);
  run.pending = null;
  run.posted = run.produced;
}

function postSound() {
  const count = M._q2_step_sample_count(run.page);
  const playing = run.audioBase !== null && audioRunning();
  if (count === 0 || (!playing && !run.pending)) return;
  const from = M._q2_step_samples(run.page) >> 1;
  const pcm = M.HEAP16.subarray(from, from + count);
  const samples = new Float32Array(count);
  for (let i = 0; i < count; ++i) samples[i] = pcm[i] / 32768;
  if (playing) {
    postSamples(samples, run.produced);
    run.posted += count / 2;
  } else {
    run.pending.push({ samples, from: run.produced });
  }
}

// One pass of the program's main loop.
function pass() {
  M._q2_step(run.page);
}

// Runs the machine until it is the lead ahead of what is heard, for at most
// kStepBudgetMs; from every animation frame and every report of the
// worklet, so the sound is topped up as it is consumed. Returns the
// position heard, or null once the program has ended.
function pump(now) {
  if (!run || !run.started || run.ended) return null;
  const deadline = performance.now() + kStepBudgetMs;
  const heard = position(now);
  // Paused after a seek, the machine runs only to paint the new moment (in
  // the next animation frame); a worklet report before it must not run it
  // past that picture.
  if (run.hostPaused && run.seekPicture !== null && run.seekPicture !== undefined) return heard;
  const lead = leadFrames();
  while (run.produced < heard + lead && performance.now() < deadline) {
    pass();
    if (M._q2_ended(run.page)) { finish(); return null; }
    postSound();
    run.produced = M._q2_frames_produced(run.page);
  }
  return heard;
}

// One animation frame; false once the run has ended.
function frame(now) {
  if (!run || run.ended) return false;
  if (run.seeking) {
    // A seek that did not land at once goes on, the machine doing nothing else.
    continueSeek();
    if (run.ended) return false;
    requestAnimationFrame(frame);
    return true;
  }
  if (run.hostPaused) showSeekWhilePaused();
  if (run.ended) return false;
  const heard = pump(now);
  if (heard === null) return false;
  // Held, the picture stays the one the pause (or the seek or step) chose,
  // however the device's latency figure moves meanwhile.
  const latency = run.hostPaused ? run.pausedLatency || 0 : drawLatencyFrames();
  draw(Math.max(0, heard - latency), false);
  updateTimeline();
  requestAnimationFrame(frame);
  return true;
}

// Sample frames between the sound handed over and the sound heard: the
// picture shown is the one being heard.
function drawLatencyFrames() {
  if (run.audioBase === null || !audioRunning()) return 0;
  return ((audio.context.baseLatency || 0) + (audio.context.outputLatency || 0)) * run.rate;
}

// Shows the picture heard at sample frame `heard` (the latest for a negative
// value); true when it painted the canvas.
function draw(heard, force) {
  const changed = M._q2_choose(run.page, heard);
  if (!changed && !force && run.shownLook === rawLook) return false;
  const [w, h] = rawLook ? kRawSize : kCrtSize;
  const ptr = M._q2_render(run.page, rawLook ? 1 : 0, w, h);
  if (!ptr) return false;
  if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
  canvas.classList.toggle('raw', rawLook);
  const pixels = new Uint8ClampedArray(M.HEAPU8.buffer, ptr, w * h * 4);
  context2d.putImageData(new ImageData(pixels, w, h), 0, 0);
  run.shownLook = rawLook;
  run.shownNumber = M._q2_shown_number(run.page);
  run.sceneTime = M._q2_shown_scene_time(run.page);
  run.shownMoment = M._q2_shown_moment(run.page);
  return true;
}

function finish() {
  run.ended = true;
  run.seeking = null;
  hideSeekProgress();
  run.exitCode = M._q2_exit_code(run.page);
  stopSound();
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  const text = M.UTF8ToString(M._q2_console(run.page)).replace(/^\n+|\s+$/g, '');
  $('consoletext').textContent = text;
  $('consoletext').hidden = text.length === 0;
  $('endtext').hidden = false;
  $('againbutton').hidden = false;
  $('endtext').textContent = run.exitCode === 0
    ? 'the presentation has ended'
    : 'the presentation ended with exit code ' + run.exitCode;
  bar.hidden = true;
  timeline.hidden = true;
  pauseMark.hidden = true;
  show('endpanel');
  $('againbutton').focus();
}

// The closing screen with a text the command line ends with (--help, --version).
function showText(text) {
  $('consoletext').textContent = text.replace(/\s+$/, '');
  $('consoletext').hidden = false;
  $('endtext').hidden = true;
  $('againbutton').hidden = true;
  show('endpanel');
}

async function again() {
  if ((await newRun()) && !run.ended) start();
}
