// Figures for the tests and for measuring (window.q2stats). The timings wrap
// the loop's functions from outside; the state is read when asked.

const stats = {
  loadStart: performance.now(), wasmBytes: 0, moduleReady: 0, startupMs: 0, startPressed: 0,
  firstPicture: 0, pictures: 0, steps: 0, stepMs: 0, longestStepMs: 0,
  longestCallbackMs: 0, longestSteadyCallbackMs: 0, longestDrawMs: 0, slowCallbacks: 0,
  callbacks: 0, callbackMs: 0, longestPumpGapMs: 0, runMs: 0,
  longTasks: [], errors: [],
  get sceneTime() { return run ? run.sceneTime : 0; },
  get shownMoment() { return run ? run.shownMoment : -1; },
  get ended() { return !!run && run.ended; },
  get exitCode() { return run && run.ended ? run.exitCode : null; },
  get leadFrames() { return run ? leadFrames() : 0; },
  get rateHz() { return run ? run.rate : 0; },
  get framesProduced() { return run ? run.produced : 0; },
  get framesConsumed() { return run ? consumed.frames - run.consumedOrigin : 0; },
  get audioState() { return audio ? audio.context.state : 'none'; },
  get audioRate() { return audio ? audio.context.sampleRate : 0; },
  get baseLatency() { return audio ? audio.context.baseLatency || 0 : 0; },
  get outputLatency() { return audio ? audio.context.outputLatency || 0 : 0; },
  get underruns() { return audio && audio.report ? audio.report.underruns : 0; },
  get soundFrom() { return run ? run.audioBase : null; },
  get soundPath() { return audio ? audio.path : ''; },
  get bufferRefreshes() { return bufferNow; },
  get underrunFrames() { return audio && audio.report ? audio.report.underrunFrames : 0; },
  get gaps() { return audio && audio.report ? audio.report.gaps : []; },
  // The viewer's.
  get hostPaused() { return !!run && run.hostPaused; },
  get pausedHeard() { return run && run.hostPaused ? run.pausedHeard : null; },
  get volume() { return volume; },
  get muted() { return muted; },
  get outputGain() { return audio && audio.report ? audio.report.gain : null; },
  get outputPaused() { return !!(audio && audio.report && audio.report.paused); },
  peaks: [],  // [report, the loudest sample played since the one before]
  get timelineShown() { return timelineShown(); },
  get songPatterns() { return run && run.started ? runSong().patterns : 0; },
  get secondsPerPattern() { return run && run.started ? runSong().secondsPerPattern : 0; },
  get seekTarget() { return run ? run.seekTarget ?? null : null; },
  // The run's sound frame the machine stood at when it last seeked, and the
  // first frame the queue has played since (of the latest reset).
  get seekBase() { return run ? run.seekBase ?? null : null; },
  get firstPlayed() {
    return audio && audio.report && audio.report.epoch === audio.epoch ? audio.report.firstPlayed
                                                                       : null;
  },
  get note() { return $('note').hidden ? '' : $('note').textContent; },
  // Long seeks: the shares their progress showed, how often over the
  // picture (not the loading screen), and how long the one the run started
  // with took.
  seekShares: [], seekShownOverPicture: 0, startSeekMs: 0,
  get seeking() { return !!run && (!!run.seeking || M._q2_seeking(run.page) !== 0); },
  get seekProgressText() {
    if (!$('seekprogress').hidden) return $('seektext').textContent;
    const t = $('loading').hidden ? '' : $('progresstext').textContent;
    return t.startsWith('seeking') ? t : '';
  },
};
window.q2stats = stats;

// fn with `record(ms, result, args)` called after each call (once a returned
// promise settles with a value).
function timed(fn, record) {
  return function (...args) {
    const begin = performance.now();
    const result = fn.apply(this, args);
    if (result && typeof result.then === 'function') {
      result.then((value) => record(performance.now() - begin, value, args), () => {});
    } else {
      record(performance.now() - begin, result, args);
    }
    return result;
  };
}

fetchWasm = timed(fetchWasm, (ms, bytes) => { stats.wasmBytes = bytes.length; });
instantiate = timed(instantiate, () => { stats.moduleReady = performance.now(); });
newRun = timed(newRun, (ms) => { stats.startupMs = ms; });
landSeek = timed(landSeek, (ms) => { stats.startSeekMs = ms; });
seekProgressShown = timed(seekProgressShown, (ms, result, [share, loading]) => {
  if (!loading) stats.seekShownOverPicture += 1;
  stats.seekShares.push(share);
  if (stats.seekShares.length > 256) stats.seekShares.shift();
});
start = timed(start, (ms) => {
  if (run && run.started && !stats.startPressed) stats.startPressed = performance.now() - ms;
});
pass = timed(pass, (ms) => {
  stats.steps += 1;
  stats.stepMs += ms;
  stats.longestStepMs = Math.max(stats.longestStepMs, ms);
});
draw = timed(draw, (ms, painted) => {
  stats.longestDrawMs = Math.max(stats.longestDrawMs, ms);
  if (!painted) return;
  stats.pictures += 1;
  if (!stats.firstPicture && run.started) stats.firstPicture = performance.now();
});

stats.reports = 0;  // the sound queue's reports, which stop after the end
onReport = timed(onReport, (ms, result, [report]) => {
  stats.reports += 1;
  stats.peaks.push([stats.reports, report.peak]);
  if (stats.peaks.length > 64) stats.peaks.shift();
});

// How long the page went without topping up the sound (a main thread kept
// from running longer than the buffer lasts means a gap).
let lastPump = { run: null, at: 0 };
pump = timed(pump, (ms) => {
  const end = performance.now();
  stats.longestCallbackMs = Math.max(stats.longestCallbackMs, ms);
  if (!run || !run.started) return;
  const begin = end - ms;
  if (run.audioBase !== null && lastPump.run === run) {
    stats.longestPumpGapMs = Math.max(stats.longestPumpGapMs, begin - lastPump.at);
  }
  lastPump = { run, at: begin };
});
frame = timed(frame, (ms, ran) => {
  if (!ran) return;
  if (ms > 8) stats.slowCallbacks += 1;
  // After the first second (the engine compiling the code as it first runs).
  if (performance.now() - run.wallStart > 1000) {
    stats.longestSteadyCallbackMs = Math.max(stats.longestSteadyCallbackMs, ms);
  }
  stats.callbacks += 1;
  stats.callbackMs += ms;
  stats.runMs = performance.now() - run.wallStart;
  stats.longestCallbackMs = Math.max(stats.longestCallbackMs, ms);
});

if (typeof PerformanceObserver !== 'undefined' &&
    (PerformanceObserver.supportedEntryTypes || []).includes('longtask')) {
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      stats.longTasks.push([Math.round(e.startTime), Math.round(e.duration)]);
    }
  }).observe({ entryTypes: ['longtask'] });
}
window.addEventListener('error', (e) => stats.errors.push(String(e.message)));
