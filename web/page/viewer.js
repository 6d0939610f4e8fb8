// The viewer's controls, all of them the page's own (none reaches the
// machine's video memory or a saved picture): the timeline over the picture
// (the song's length, the moment shown, the scenes marked; a click or a
// drag seeks), the host's pause (the machine and its sound stop, silent;
// `.` steps one display refresh), the volume, and the seek keys.

const kSeekKeySeconds = 5;
const kVolumeStep = 10;  // percent
const kLastRow = 1 / 64;  // a seek stops a row before the song's end, which ends it
const timeline = $('timeline'), track = $('track'), pauseMark = $('pausemark');
let volume = 100, muted = false;
let dragging = false, dragTarget = null, dragFrame = 0;
let clickTimer = 0;
let gestureWokeSound = false;  // the click that brought the sound does not pause

const kMarkKinds = ['title', 'raytraced', 'layer'];

// The song as this run plays it, and its marks on the timeline, made once a run.
function runSong() {
  if (run.song) return run.song;
  const marks = [];
  for (let i = 0; i < M._q2_scene_mark_count(); ++i) {
    marks.push({ start: M._q2_scene_mark_start(i), end: M._q2_scene_mark_end(i),
                 kind: kMarkKinds[M._q2_scene_mark_kind(i)] || 'layer',
                 name: M.UTF8ToString(M._q2_scene_mark_name(i)) });
  }
  run.song = { patterns: M._q2_song_patterns(run.page),
               secondsPerPattern: M._q2_seconds_per_pattern(run.page),
               debug: M._q2_debug_mode(run.page) !== 0, marks };
  const holder = $('marks');
  holder.replaceChildren();
  const length = run.song.patterns;
  for (const m of marks) {
    if (m.start >= length) continue;
    const span = document.createElement('div');
    span.className = 'mark ' + m.kind;
    span.style.left = (100 * m.start / length) + '%';
    span.style.width = (100 * (Math.min(m.end, length) - m.start) / length) + '%';
    span.title = m.name;
    holder.appendChild(span);
  }
  return run.song;
}

// "m:ss", seconds rounded down.
function clockText(seconds) {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

function sceneName(t) {
  const i = M._q2_scene_at(t);
  return i < 0 ? '' : M.UTF8ToString(M._q2_scene_mark_name(i));
}

// The moment as the timeline says it: the clock and the scene time.
function momentText(t) {
  const song = runSong();
  const name = sceneName(t);
  return `${clockText(t * song.secondsPerPattern)} · ${t.toFixed(2)}${name ? ' · ' + name : ''}`;
}

function timelineShown() {
  return !timeline.hidden && timeline.classList.contains('shown');
}

// The moment shown, on the bar; from every animation frame while it shows.
function updateTimeline() {
  if (!run || !run.started || !timelineShown()) return;
  const song = runSong();
  const t = run.sceneTime;
  const share = song.patterns > 0 ? Math.min(1, Math.max(0, t / song.patterns)) : 0;
  $('played').style.width = (100 * share) + '%';
  $('handle').style.left = (100 * share) + '%';
  const text = `${clockText(t * song.secondsPerPattern)} / ` +
               `${clockText(song.patterns * song.secondsPerPattern)}  ${sceneName(t)}`;
  if ($('clock').textContent !== text) $('clock').textContent = text;
}

// The scene time under the pointer on the track.
function trackTime(clientX) {
  const r = track.getBoundingClientRect();
  const share = Math.min(1, Math.max(0, (clientX - r.left) / r.width));
  return share * runSong().patterns;
}

// The song to scene time t: the machine jumps, what the sound queue holds of
// the old moment is dropped and the sound is heard again from the new one.
// A seek far ahead runs on in the next animation frames, its progress shown
// over the picture once it runs long.
function seekTo(t) {
  if (!run || !run.started || run.ended) return;
  const song = runSong();
  t = Math.min(Math.max(0, t), Math.max(0, song.patterns - kLastRow));
  // The newest picture before the seek: the seek's own (the moment's) and any
  // after it are of t (a seek in its place keeps the first one's).
  const under = run.seeking;
  const before = under ? under.before : M._q2_latest_number(run.page);
  M._q2_seek_begin(run.page, t);
  run.seeking = { t, before, begin: under ? under.begin : performance.now(),
                  flushed: under ? under.flushed : false };
  note('→ ' + momentText(t));
  // A near one lands at once; in place of one under way (a drag) it goes on
  // in the animation frames.
  if (!under) continueSeek();
}

// A slice of the seek under way, and what follows its landing.
function continueSeek() {
  const share = seekSlice();
  if (share < 1) {
    // Silent while it runs: the old moment's sound stops now.
    if (!run.seeking.flushed && run.audioBase !== null) flushSound();
    run.seeking.flushed = true;
    if (performance.now() - run.seeking.begin >= kSeekProgressMs) showSeekProgress(share);
    return;
  }
  hideSeekProgress();
  const { t, before } = run.seeking;
  run.seeking = null;
  if (M._q2_ended(run.page)) {
    finish();  // the program ended on the way
    return;
  }
  landed(t, before);
}

// The seek to t has landed, `before` the newest picture before it.
function landed(t, before) {
  const produced = M._q2_frames_produced(run.page);
  const now = performance.now();
  run.produced = produced;
  if (run.audioBase !== null) {
    flushSound();
    run.audioBase = produced;
    run.consumedOrigin = 0;
    run.posted = produced;
  } else if (run.pending) {
    run.pending = [];
    run.soundBase = produced;
  }
  run.wallStart = now;
  run.wallOffset = produced;
  run.seekTarget = t;
  run.seekBase = produced;
  // Paused, the machine runs on to the new moment's picture (the newer ones are of t).
  run.seekPicture = run.hostPaused ? before : null;
  run.seekPasses = 0;
  if (run.hostPaused) run.pausedHeard = produced;
  run.shownNumber = -1;
  showBar();
}

// While paused after a seek: the machine runs until it has painted the new
// moment (a picture newer than the seek within a row or a pass of its
// target; the picture a pass left before the seek can reach the screen
// after it), which is then shown, its sound waiting from there.
const kSeekLanding = 2 / 64;
const kSeekPassLimit = 64;  // then the newest picture, whatever it shows
function seekPainted() {
  return M._q2_latest_number(run.page) > run.seekPicture &&
         Math.abs(M._q2_latest_scene_time(run.page) - run.seekTarget) <= kSeekLanding;
}
function showSeekWhilePaused() {
  if (run.seekPicture === undefined || run.seekPicture === null) return;
  const deadline = performance.now() + kStepBudgetMs;
  while (!seekPainted() && run.seekPasses < kSeekPassLimit && performance.now() < deadline) {
    pass();
    run.seekPasses += 1;
    if (M._q2_ended(run.page)) { finish(); return; }
    postSound();
    run.produced = M._q2_frames_produced(run.page);
  }
  if (!seekPainted() && run.seekPasses < kSeekPassLimit) return;  // on in the next frame
  run.seekPicture = null;
  run.pausedLatency = outputLatencyFrames();
  pausedAt(M._q2_latest_first_frame(run.page) + run.pausedLatency);
}

// The device's latency in whole sample frames, rounded up: the picture
// drawn at heard less the latency is this one.
function outputLatencyFrames() {
  return Math.ceil(drawLatencyFrames());
}

// Moves the paused moment to sample frame `heard`, the sound queue with it
// (never back: what it dropped is gone).
function pausedAt(heard) {
  heard = Math.round(heard);
  const skip = Math.max(0, heard - run.pausedHeard);
  run.pausedHeard = heard;
  pump(performance.now());  // the machine makes the sound and pictures up to there
  if (skip && audio && audio.send && run.audioBase !== null) audio.send({ skip });
}

function setHostPause(paused) {
  if (!run || !run.started || run.ended || run.hostPaused === paused) return;
  const now = performance.now();
  if (paused) {
    run.pausedHeard = position(now);
    run.pausedLatency = drawLatencyFrames();
    run.hostPaused = true;
  } else {
    run.hostPaused = false;
    run.seekPicture = null;
    // The queue's count moves on from here, not from its last report.
    if (Number.isFinite(consumed.at)) consumed.at = now;
    run.wallStart = now;
    run.wallOffset = run.pausedHeard;
  }
  if (audio && audio.send) audio.send({ paused });
  pauseMark.hidden = !paused;
  $('pausebutton').textContent = paused ? 'resume' : 'pause';
  note(paused ? 'paused' : 'playing');
}

function togglePause() {
  if (run) setHostPause(!run.hostPaused);
}

// One display refresh on, paused.
function stepRefresh() {
  if (!run || !run.started || run.ended) return;
  setHostPause(true);
  pausedAt(run.pausedHeard + Math.round(run.rate / kRefreshHz));
  note('one refresh on: ' + momentText(run.sceneTime));
}

function gain() {
  return muted ? 0 : volume / 100;
}
function sendGain() {
  if (audio && audio.send) audio.send({ gain: gain() });
}
function changeVolume(step) {
  if (step) { volume = Math.min(100, Math.max(0, volume + step)); muted = false; }
  else muted = !muted;
  sendGain();
  if (run && run.mute) note('no sound in this run (--mute)');
  else note(muted ? 'sound off (M)' : `volume ${volume} %`);
}

// The viewer's keys; true when the key was one of them.
function viewerKey(e, down) {
  const song = run.started ? runSong() : null;
  let act = null;
  const code = e.code;
  if (code === 'Space') act = togglePause;
  else if (code === 'Period') act = stepRefresh;
  else if (code === 'ArrowUp') act = () => changeVolume(kVolumeStep);
  else if (code === 'ArrowDown') act = () => changeVolume(-kVolumeStep);
  else if (code === 'KeyM') act = () => changeVolume(0);
  else if (code === 'Home') act = () => seekTo(0);
  else if (/^Digit[0-9]$/.test(code)) {
    act = () => seekTo(song.patterns * Number(code.slice(5)) / 10);
  } else if ((code === 'ArrowLeft' || code === 'ArrowRight') && song && !song.debug) {
    const seconds = code === 'ArrowRight' ? kSeekKeySeconds : -kSeekKeySeconds;
    act = () => seekTo(run.sceneTime + seconds / song.secondsPerPattern);
  }
  if (!act) return false;
  if (e.ctrlKey || e.metaKey || e.altKey) return false;  // the browser's shortcuts
  e.preventDefault();
  const repeats = code === 'Period' || code.startsWith('Arrow');
  if (down && (repeats || !e.repeat)) act();
  return true;
}

// The timeline: a press seeks to the moment under the pointer, a drag
// follows it (one seek an animation frame at most).
track.addEventListener('pointerdown', (e) => {
  if (!run || !run.started || run.ended || e.button !== 0) return;
  e.preventDefault();
  dragging = true;
  track.setPointerCapture(e.pointerId);
  seekTo(trackTime(e.clientX));
});
track.addEventListener('pointermove', (e) => {
  if (!run || !run.started) return;
  const t = trackTime(e.clientX);
  const hover = $('hovertime');
  hover.textContent = momentText(t);
  hover.style.left = (100 * t / runSong().patterns) + '%';
  hover.hidden = false;
  if (!dragging) return;
  dragTarget = t;
  if (!dragFrame) {
    dragFrame = requestAnimationFrame(() => {
      dragFrame = 0;
      if (dragTarget !== null) seekTo(dragTarget);
      dragTarget = null;
    });
  }
});
const endDrag = () => { dragging = false; showBar(); };
track.addEventListener('pointerup', endDrag);
track.addEventListener('pointercancel', endDrag);
track.addEventListener('pointerleave', () => { $('hovertime').hidden = true; });
timeline.addEventListener('pointermove', showBar);
timeline.addEventListener('touchend', (e) => e.stopPropagation());

// A click on the picture pauses and resumes, unless it is the first of a
// double click (full screen) or the click that let the sound start.
window.addEventListener('pointerdown', () => {
  gestureWokeSound = !!(audio && audio.context.state === 'suspended' && run && run.started);
}, true);
stage.addEventListener('click', () => {
  if (!run || !run.started || run.ended) return;
  if (gestureWokeSound) { gestureWokeSound = false; return; }
  if (clickTimer) { clearTimeout(clickTimer); clickTimer = 0; return; }
  clickTimer = setTimeout(() => { clickTimer = 0; togglePause(); }, kDoubleTapMs);
});
stage.addEventListener('dblclick', () => { clearTimeout(clickTimer); clickTimer = 0; });
