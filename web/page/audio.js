// The audio graph: a context at the machine's rate with the sound queue at
// its end (in an AudioWorklet, or a ScriptProcessor where the page may not
// have one), the queue's reports of what it has consumed, and the buffer
// ahead of the sound, which grows after every underrun.

const kSoundStartWaitMs = 2000;  // the machine waits this long at most for the sound to start
const kScriptProcessorFrames = 2048;

// { context, send(message, transfer), report, path: 'worklet' | 'script-processor',
//   loaded (the queue is in place), rate }
let audio = null;
let consumed = { frames: 0, at: 0 };  // the queue's last report
let soundLine = '';  // why there is no sound, when there is none
// Display refreshes of sound the machine keeps ahead; raised after an underrun.
let bufferNow = bufferRefreshes;
let underrunsSeen = 0;

function onReport(report) {
  // A report from before the last reset counts what is no longer queued.
  if (report.epoch === audio.epoch) consumed = { frames: report.consumed, at: performance.now() };
  audio.report = report;
  if (report.underruns > underrunsSeen) {
    underrunsSeen = report.underruns;
    bufferNow = Math.min(kBufferRange[1], bufferNow * 2);
  }
  pump(performance.now());  // the sound moved on: so may the machine
}

// The queue on the main thread, for a page without AudioWorklet (one that
// is not a secure context, such as plain http from another machine).
function scriptProcessorSink(context) {
  const sound = new Q2SoundQueue();
  const node = context.createScriptProcessor(kScriptProcessorFrames, 0, 2);
  node.onaudioprocess = (e) => {
    const out = e.outputBuffer;
    const left = out.getChannelData(0), right = out.getChannelData(1);
    // The queue fills in quanta of 128 frames, as a worklet's.
    let report = null;
    for (let at = 0; at < left.length; at += 128) {
      report = sound.fill(left.subarray(at, at + 128), right.subarray(at, at + 128),
                          context.currentTime) || report;
    }
    if (report) onReport(report);
  };
  node.connect(context.destination);
  return (message) => sound.take(message);
}

async function workletSink(context) {
  const source = `${Q2SoundQueue.toString()}\n(${q2WorkletScope.toString()})();\n`;
  const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  try {
    await context.audioWorklet.addModule(url);
  } finally {
    URL.revokeObjectURL(url);
  }
  const node = new AudioWorkletNode(context, 'q2-output',
                                    { numberOfInputs: 0, outputChannelCount: [2] });
  node.port.onmessage = (e) => onReport(e.data);
  node.connect(context.destination);
  return (message, transfer) => node.port.postMessage(message, transfer);
}

async function startAudio() {
  if (audio && audio.rate === run.rate) {
    flushSound();
    if (audio.send) audio.send({ paused: false });
    audio.context.resume().catch(() => {});
    return;
  }
  if (audio) audio.context.close();
  audio = null;
  if (typeof AudioContext === 'undefined') {
    note(soundLine);  // said on the start screen too, unless ?autostart=1 skipped it
    return;
  }
  try {
    const context = new AudioContext({ sampleRate: run.rate, latencyHint: 'interactive' });
    audio = { context, send: null, report: null, path: '', loaded: false, rate: run.rate,
              epoch: 0 };
    consumed = { frames: 0, at: performance.now() };
    context.resume().catch(() => {});  // inside the gesture where there is one
    const current = audio;
    const send = context.audioWorklet ? await workletSink(context) : scriptProcessorSink(context);
    if (audio !== current) return;  // a newer context replaced this one meanwhile
    audio.path = context.audioWorklet ? 'worklet' : 'script-processor';
    audio.send = send;
    audio.loaded = true;
    sendGain();
    if (run && run.hostPaused) send({ paused: true });
  } catch (e) {
    console.warn('quellorbinade: no sound (' + e + '); running silent');
    soundLine = 'no sound: ' + e.message;
    note(soundLine);
    if (audio) audio.context.close();
    audio = null;
  }
}

function audioRunning() {
  return !!(audio && audio.send && audio.context.state === 'running');
}

// Whether the machine should still hold its clock at the run's start for
// the sound: its queue is on the way and the context may run (not one that
// waits for a gesture the page has never had).
function soundStarting() {
  if (!audio) return false;
  if (!audio.loaded) return true;
  const waitsForGesture = navigator.userActivation && !navigator.userActivation.hasBeenActive;
  return audio.context.state !== 'running' && !waitsForGesture;
}

// Sample frames the machine stays ahead of what is heard.
function leadFrames() {
  return bufferNow * run.rate / kRefreshHz;
}

// Samples whose first frame is frame `from` of the run's sound.
function postSamples(samples, from) {
  audio.send({ samples, from, counting: !document.hidden, prime: leadFrames() },
             [samples.buffer]);
}

// Drops what the queue holds (a new run, a seek): its count of frames
// consumed starts again from 0.
function flushSound() {
  if (!audio || !audio.send) return;  // a queue on its way starts empty
  audio.epoch += 1;
  // Nothing is consumed until the queue holds the lead again and says so.
  consumed = { frames: 0, at: Infinity };
  audio.send({ reset: true, epoch: audio.epoch });
}

function stopSound() {
  if (!audio) return;
  if (audio.send) audio.send({ counting: false });
  // Nothing runs after the end: the context stops calling the queue.
  audio.context.suspend().catch(() => {});
}

// Browsers start sound only from a gesture: the first click, key or tap
// resumes a context created without one (?autostart=1).
function resumeOnGesture() {
  if (audio && audio.context.state === 'suspended' && run && run.started && !run.ended) {
    audio.context.resume().catch(() => {});
  }
}
for (const type of ['pointerdown', 'pointerup', 'keydown', 'touchend', 'click']) {
  window.addEventListener(type, resumeOnGesture, true);
}

document.addEventListener('visibilitychange', () => {
  if (audio && audio.send) audio.send({ counting: !document.hidden });
});
