// The audio graph: a context at the machine's rate with the worklet at its
// end, and the worklet's reports of what it has consumed.

let audio = null;  // { context, node, rate, report }
let consumed = { frames: 0, at: 0 };  // the worklet's last report

async function startAudio() {
  try {
    if (!audio || audio.rate !== run.rate) {
      if (audio) audio.context.close();
      const context = new AudioContext({ sampleRate: run.rate, latencyHint: 'interactive' });
      audio = { context, node: null, rate: run.rate, report: null };
      context.resume();  // inside the gesture where there is one
      const source = `(${q2WorkletScope.toString()})();\n`;
      const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
      await context.audioWorklet.addModule(url);
      URL.revokeObjectURL(url);
      const node = new AudioWorkletNode(context, 'q2-output',
                                        { numberOfInputs: 0, outputChannelCount: [2] });
      node.port.onmessage = (e) => {
        consumed = { frames: e.data.consumed, at: performance.now() };
        audio.report = e.data;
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

// Sample frames the machine stays ahead of what is heard.
function leadFrames() {
  return bufferRefreshes * run.rate / kRefreshHz;
}

function postSamples(samples) {
  audio.node.port.postMessage({ samples, counting: !document.hidden, prime: leadFrames() },
                              [samples.buffer]);
}

function stopCounting() {
  if (audio && audio.node) audio.node.port.postMessage({ counting: false });
}

document.addEventListener('visibilitychange', () => {
  if (audio && audio.node) audio.node.port.postMessage({ counting: !document.hidden });
});
