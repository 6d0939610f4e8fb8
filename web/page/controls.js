// The page's controls: the bar's buttons, full screen, the saved picture and
// the link, the keys, touch.

let barTimer = 0;
let escapeLeftFullscreen = false;  // its release stays with the page too

function fullscreenSupported() {
  return !!(stage.requestFullscreen && document.fullscreenEnabled !== false);
}

function leaveFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  stage.classList.remove('filled');
  fit();
}

function toggleFullscreen() {
  if (document.fullscreenElement || stage.classList.contains('filled')) {
    leaveFullscreen();
    return;
  }
  if (!fullscreenSupported()) {
    stage.classList.add('filled');  // the picture fills the page instead
    fit();
    return;
  }
  stage.requestFullscreen({ navigationUI: 'hide' }).then(() => {
    // Where the browser lets the page keep Escape, the page leaves full screen on it.
    if (navigator.keyboard && navigator.keyboard.lock) {
      navigator.keyboard.lock(['Escape']).catch(() => {});
    }
  }, () => { stage.classList.add('filled'); fit(); });
}
document.addEventListener('fullscreenchange', fit);

function savePicture() {
  if (!run) return;
  if (run.shownNumber < 0) { note('no picture saved: none is shown yet'); return; }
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
    note('saved ' + a.download);
  }, 'image/png');
}

// The scene time to read, and the exact moment of the picture shown: a
// seek there shows this very picture again (the picture at a scene time
// depends on everything before it).
function momentLink() {
  const url = new URL(location.href);
  url.searchParams.set('t', (Math.floor(run.sceneTime * 100) / 100).toFixed(2));
  const moment = M._q2_shown_moment(run.page);
  if (moment >= 0) url.searchParams.set('at', String(moment));
  else url.searchParams.delete('at');
  return url.toString();
}

function copyLink() {
  if (!run) return;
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

function barShown() {
  return !bar.hidden && bar.classList.contains('shown');
}

function focusInBar() {
  return bar.contains(document.activeElement);
}

// The bar fades kBarSeconds after the last input, unless a key has put the
// focus on one of its buttons.
function showBar() {
  if (!run || !run.started || run.ended) return;
  for (const b of [bar, timeline]) {
    b.hidden = false;
    b.classList.add('shown');
  }
  clearTimeout(barTimer);
  barTimer = setTimeout(fadeBar, kBarSeconds * 1000);
  updateTimeline();
}

// The timeline stays while it is dragged or the pointer is over it.
function fadeBar() {
  if (focusInBar() || dragging || timeline.matches(':hover')) return;
  bar.classList.remove('shown');
  timeline.classList.remove('shown');
}

// Tab during the presentation shows the bar and moves between its buttons
// (Shift+Tab backwards); Enter or Space presses the one in focus.
function tabInBar(backwards) {
  const buttons = [...bar.querySelectorAll('button')];
  const at = buttons.indexOf(document.activeElement);
  const next = at < 0 ? (backwards ? buttons.length - 1 : 0)
                      : (at + (backwards ? buttons.length - 1 : 1)) % buttons.length;
  showBar();
  buttons[next].focus();
}
bar.addEventListener('focusout', (e) => {
  if (!bar.contains(e.relatedTarget)) showBar();  // fades as after any other input
});

// The picture in its 4:3 shape, as large as the window allows.
function fit() {
  const w = Math.min(innerWidth, innerHeight * 4 / 3);
  canvas.style.width = Math.floor(w) + 'px';
  canvas.style.height = Math.floor(w * 3 / 4) + 'px';
}
window.addEventListener('resize', fit);
fit();

const kModifierCodes = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight',
                                'AltLeft', 'AltRight', 'MetaLeft', 'MetaRight']);

// Enter and Space press the control in focus rather than reaching the intro.
const kPressCodes = new Set(['Enter', 'NumpadEnter', 'Space']);
function controlInFocus() {
  const f = document.activeElement;
  return !!f && f !== document.body && f.matches('button, summary, a, input');
}

function onKey(e, down) {
  if (!run) return;
  if (!run.started && !run.ended) {
    // Tab moves between the start screen's controls, Enter and Space press
    // the one in focus (the start button starts); any other key starts.
    if (e.code === 'Tab' || (kPressCodes.has(e.code) && controlInFocus())) return;
    if (down && !kModifierCodes.has(e.code) && !e.ctrlKey && !e.metaKey) {
      e.preventDefault();
      start();
    }
    return;
  }
  if (run.ended) return;
  if (e.code === 'Tab') {
    e.preventDefault();
    if (down) tabInBar(e.shiftKey);
    return;
  }
  if (focusInBar()) {
    if (kPressCodes.has(e.code)) return;  // the button's own
    if (e.code === 'Escape') {
      // Leaves the bar; the next Escape is the presentation's.
      e.preventDefault();
      if (down) { document.activeElement.blur(); fadeBar(); }
      return;
    }
  }
  // The page's own keys.
  if (viewerKey(e, down)) return;
  if (e.code === 'F11' || e.code === 'F12') {
    e.preventDefault();
    if (down && !e.repeat) {
      if (e.code === 'F11') toggleFullscreen();
      else savePicture();
    }
    return;
  }
  // Escape in full screen leaves it, and only the next one ends the
  // presentation (the page keeps the key where the browser lets it, so a
  // browser that would leave full screen itself leaves that to the page).
  if (e.code === 'Escape') {
    if (down && (document.fullscreenElement || stage.classList.contains('filled'))) {
      e.preventDefault();
      escapeLeftFullscreen = true;
      leaveFullscreen();
      return;
    }
    if (!down && escapeLeftFullscreen) {
      e.preventDefault();
      escapeLeftFullscreen = false;
      return;
    }
  }
  const usage = kUsage[e.code];
  if (usage === undefined) return;
  // Browser shortcuts (Ctrl or Meta with a key) keep working; the key still reaches the machine.
  if (!(e.ctrlKey || e.metaKey) || kModifierCodes.has(e.code)) e.preventDefault();
  // As the desktop's window passes them on: the arrows (left to the
  // program with -debug) as keypad + and -.
  M._q2_key(run.page, M._q2_viewer_key(usage), down ? 1 : 0);
}
window.addEventListener('keydown', (e) => onKey(e, true));
window.addEventListener('keyup', (e) => onKey(e, false));

$('startbutton').addEventListener('click', () => start());
$('againbutton').addEventListener('click', again);
$('pausebutton').addEventListener('click', togglePause);
$('fullbutton').addEventListener('click', toggleFullscreen);
$('lookbutton').addEventListener('click', toggleLook);
$('picturebutton').addEventListener('click', savePicture);
$('linkbutton').addEventListener('click', copyLink);
// Buttons keep no focus, so Space and Enter go to the presentation.
for (const b of bar.querySelectorAll('button')) b.addEventListener('mouseup', () => b.blur());

stage.addEventListener('dblclick', (e) => { e.preventDefault(); toggleFullscreen(); });
stage.addEventListener('mousemove', showBar);

// A tap shows the bar; with the bar shown, a tap pauses or resumes; two
// taps in quick succession toggle full screen.
let tapTimer = 0;
let lastTap = 0;
function onTap(e) {
  e.preventDefault();  // no emulated mouse clicks after a tap
  if (!run) return;
  if (!run.started && !run.ended) { start(); return; }
  if (run.ended) return;
  const now = performance.now();
  if (now - lastTap < kDoubleTapMs) {
    clearTimeout(tapTimer);
    lastTap = 0;
    showBar();
    toggleFullscreen();
    return;
  }
  lastTap = now;
  const wasShown = barShown();
  showBar();
  if (wasShown) tapTimer = setTimeout(togglePause, kDoubleTapMs);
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
