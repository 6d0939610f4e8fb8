// The page's front end: loads the module, runs the program one main-loop pass
// at a time from animation frames, keeps the machine a bounded amount ahead
// of the audio clock, plays the machine's sound through an AudioWorklet and
// shows the picture of the sound being heard. The build joins the files of
// web/page/ in one function scope and appends it to emscripten's loader
// (quellorbinade.js); it does nothing outside a page (the loader also runs
// under Node.js for the determinism check).

// The 400-line VGA mode's refreshes a second (25.175 MHz over 800 x 449 dots).
const kRefreshHz = 3146875 / 44900;
const kStepBudgetMs = 4;          // main-thread time the machine may take per animation frame
const kMaxWallLagSeconds = 0.25;  // a silent run further behind stops catching up
const kBarSeconds = 3;            // the control bar fades after this long without input
const kDoubleTapMs = 300;
const kPictureWidth = 1600, kPictureHeight = 1200;  // saved pictures, as the offline default
// Canvas backing sizes: crt at three rows per scan line (the filter's own
// resolution, scaled smoothly by the browser), raw at the scanout's.
const kCrtSize = [320, 1200], kRawSize = [320, 400];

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

const $ = (id) => document.getElementById(id);
const stage = $('stage'), canvas = $('screen'), bar = $('bar');
const context2d = canvas.getContext('2d', { alpha: false });

const params = new URLSearchParams(location.search);
const autostart = params.get('autostart') === '1';
// ?buffer=N: display refreshes of sound buffered ahead at the start.
const kBufferRange = [0.5, 20];
const bufferParam = params.get('buffer');
const bufferRefreshes = bufferParam === null || bufferParam.trim() === '' ? 2 : Number(bufferParam);
const bufferError =
  Number.isFinite(bufferRefreshes) && bufferRefreshes >= kBufferRange[0] &&
  bufferRefreshes <= kBufferRange[1]
    ? ''
    : `buffer=${bufferParam} is not a number of display refreshes from ${kBufferRange[0]} ` +
      `to ${kBufferRange[1]} (the default is 2)`;

let M = null;    // the module
let run = null;  // the running presentation
let rawLook = false;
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
