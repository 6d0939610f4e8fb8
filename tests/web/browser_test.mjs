#!/usr/bin/env node
// The page in a real browser: Debian's chromium, headless, driven through
// puppeteer-core (no browser is downloaded), against the site of the browser
// build served on 127.0.0.1.
//   node tests/web/browser_test.mjs --site build-web/site [--check NAME]...
// Without --check every check runs. Each check opens a fresh browser, and
// fails on any error the page's console shows. Exit code 0 only when every
// check passed; a browser that cannot start is a failure with its reason.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { get as httpGet } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { inflateSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

import { serve } from '../../web/serve.mjs';

const kChromium = process.env.Q2_CHROMIUM || '/usr/bin/chromium';
const kServeScript = fileURLToPath(new URL('../../web/serve.mjs', import.meta.url));
const kViewport = { width: 800, height: 600 };
const kPhoneWidth = 390;
const kPhone = { width: kPhoneWidth, height: 844, isMobile: true };

function parseArgs(argv) {
  const options = { site: 'build-web/site', native: 'build/quellorbinade', checks: [] };
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i] === '--site') options.site = argv[++i];
    else if (argv[i] === '--native') options.native = argv[++i];
    else if (argv[i] === '--check') options.checks.push(argv[++i]);
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  return options;
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

class CheckFailed extends Error {}
function expect(condition, message) {
  if (!condition) throw new CheckFailed(message);
}

// One browser with one page on the site; every console error is kept.
// audio: true lets the page start sound without a gesture, 'gesture' asks
// for one as browsers do by default.
async function openPage(base, query, { audio = false, touch = false, before = null,
                                       viewport = kViewport, args: extra = [] } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'q2-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                // Containers often give /dev/shm only 64 MB, too little for the renderer.
                '--disable-dev-shm-usage', `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');  // chromium refuses root otherwise
  if (audio === true) args.push('--autoplay-policy=no-user-gesture-required');
  if (audio === 'gesture') args.push('--autoplay-policy=document-user-activation-required');
  args.push(...extra);
  let browser;
  try {
    browser = await puppeteer.launch({ executablePath: kChromium, headless: true, args,
                                       userDataDir: profile, timeout: 60000 });
  } catch (e) {
    rmSync(profile, { recursive: true, force: true });
    throw new Error(`the browser ${kChromium} cannot start: ${e.message.split('\n')[0]}`);
  }
  const page = await browser.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(e.message));
  await page.setViewport({ ...viewport, hasTouch: touch });
  if (before) await before(page);
  await page.goto(`${base}${query}`, { waitUntil: 'load' });
  const close = async () => {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { browser, page, errors, close };
}

// The page's figures, read without the user activation page.evaluate
// grants (which would let a context start without a gesture).
async function stats(page) {
  page.q2session ??= await page.createCDPSession();
  const { result, exceptionDetails } = await page.q2session.send('Runtime.evaluate', {
    expression: '({ ...window.q2stats })', returnByValue: true, userGesture: false,
  });
  if (exceptionDetails) throw new Error(`the page's figures: ${exceptionDetails.text}`);
  return result.value;
}
const visible = (page, id) => page.evaluate((i) => !document.getElementById(i).hidden, id);

async function waitFor(page, what, predicate, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const s = await stats(page);
    if (predicate(s)) return s;
    expect(Date.now() < end, `timed out waiting for ${what} (stats: ${JSON.stringify(s)})`);
    await sleep(100);
  }
}

async function waitForStartControl(page) {
  await page.waitForSelector('#startpanel:not([hidden])', { timeout: 30000 });
}

// Brightness figures of the canvas: the mean of all channels, and the number
// of grey-white pixels (every channel above 150) in the band where the title
// cards stand (scan lines 176..212 of 400).
async function canvasFigures(page) {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let sum = 0;
    for (let i = 0; i < d.length; i += 4) sum += d[i] + d[i + 1] + d[i + 2];
    const top = Math.floor(c.height * 176 / 400), bottom = Math.ceil(c.height * 212 / 400);
    let white = 0;
    for (let y = top; y < bottom; ++y) {
      for (let x = 0; x < c.width; ++x) {
        const i = 4 * (y * c.width + x);
        if (d[i] > 150 && d[i + 1] > 150 && d[i + 2] > 150) ++white;
      }
    }
    return { mean: sum / (d.length / 4 * 3), white: white / ((bottom - top) * c.width) };
  });
}

async function titleCardShown(base, query) {
  const { page, errors, close } = await openPage(base, query);
  try {
    await waitForStartControl(page);
    await page.click('#startbutton');
    const s = await waitFor(page, 'scene time 6.25', (x) => x.sceneTime >= 6.25, 30000);
    const f = await canvasFigures(page);
    expect(f.white > 0.005, `no title card at ${s.sceneTime.toFixed(2)}: ` +
                           `${(100 * f.white).toFixed(2)}% white in its band`);
    return errors;
  } finally {
    await close();
  }
}

// The pixels of the program's own PNG stills (8-bit RGB, no interlace) as RGB.
function decodePng(bytes) {
  const width = bytes.readUInt32BE(16), height = bytes.readUInt32BE(20);
  expect(bytes[24] === 8 && bytes[25] === 2 && bytes[28] === 0, 'not an 8-bit RGB PNG');
  const idat = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    if (bytes.toString('latin1', at + 4, at + 8) === 'IDAT') idat.push(bytes.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * 3;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let i = 0; i < stride; ++i) {
      const a = i >= 3 ? out[y * stride + i - 3] : 0, b = y > 0 ? out[(y - 1) * stride + i] : 0;
      const c = i >= 3 && y > 0 ? out[(y - 1) * stride + i - 3] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + i] = (raw[y * (stride + 1) + 1 + i] + p) & 0xFF;
    }
  }
  return { width, height, rgb: out };
}

// The canvas as RGB, with its size.
async function canvasRgb(page) {
  const { width, height, data } = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return { width: c.width, height: c.height, data: btoa(s) };
  });
  return { width, height, rgb: Buffer.from(data, 'base64') };
}

// The picture a page shows for a query under its start control, and the
// exact moment its link would carry.
async function seekPicture(base, query) {
  const { page, errors, close } = await openPage(base, query);
  try {
    await waitForStartControl(page);
    const s = await waitFor(page, 'the seek\'s picture', (x) => x.pictures > 0, 30000);
    return { ...(await canvasRgb(page)), moment: s.shownMoment, errors };
  } finally {
    await close();
  }
}

// Started with the control, pictures shown, then paused by Space.
async function startedPaused(page) {
  await waitForStartControl(page);
  await page.click('#startbutton');
  await waitFor(page, 'pictures', (x) => x.pictures > 5, 30000);
  await page.keyboard.press('Space');
  return waitFor(page, 'the pause', (x) => x.hostPaused, 10000);
}

// The loudest sample the worklet played in the reports after report `after`.
function loudest(s, after) {
  return Math.max(0, ...s.peaks.filter(([n]) => n > after).map(([, peak]) => peak));
}

// Paused: the worklet goes on reporting, its output zero, the picture still.
async function silentFor(page, what) {
  const s = await waitFor(page, `the pause ${what}`, (x) => x.hostPaused && x.outputPaused,
                          10000);
  const later = await waitFor(page, `reports ${what}`, (x) => x.reports > s.reports + 12, 10000);
  expect(loudest(later, s.reports + 1) === 0, `sound while paused ${what}: ` +
                                              `${loudest(later, s.reports + 1)}`);
  expect(later.sceneTime === s.sceneTime && later.hostPaused,
         `the pictures ran on while paused ${what}: ${s.sceneTime} -> ${later.sceneTime}`);
  return later;
}

const kChecks = {
  // Started with the control; a picture at 3 (the raytraced scene), none of the title band.
  async picture(base) {
    const { page, errors, close } = await openPage(base, '?args=--from%202.9');
    try {
      await waitForStartControl(page);
      expect(await visible(page, 'startpanel'), 'no start control');
      expect((await stats(page)).steps === 0, 'the presentation ran before the start');
      await page.click('#startbutton');
      const s = await waitFor(page, 'scene time 3', (x) => x.sceneTime >= 3.0, 30000);
      const f = await canvasFigures(page);
      expect(f.mean > 8, `the canvas is black at ${s.sceneTime.toFixed(2)} (mean ${f.mean})`);
      expect(f.white < 0.002, `a title card at ${s.sceneTime.toFixed(2)}: ` +
                              `${(100 * f.white).toFixed(2)}% white in its band`);
      console.log(`  first picture ${(s.firstPicture - s.startPressed).toFixed(0)} ms after ` +
                  `the start, module ready ${(s.moduleReady - s.loadStart).toFixed(0)} ms after ` +
                  `the script; mean level ${f.mean.toFixed(1)}, ${(100 * f.white).toFixed(2)}% white`);
      return errors;
    } finally {
      await close();
    }
  },

  // The title card at 6.2, by the address's command line and by t.
  async title_from(base) { return titleCardShown(base, '?args=--from%206.2'); },
  async title_t(base) { return titleCardShown(base, '?t=6.2'); },

  // t is the exact seek: the page shows the native still of --to 6.2 byte
  // for byte, and a link with the moment of that picture shows it again.
  async exact_t(base, options) {
    const scratch = mkdtempSync(join(tmpdir(), 'q2-still-'));
    let native;
    try {
      const still = join(scratch, 'still.png');
      execFileSync(options.native, ['--render', still, '--to', '6.2', '--filter', 'raw'],
                   { stdio: ['ignore', 'ignore', 'inherit'] });
      native = decodePng(readFileSync(still));
    } finally {
      rmSync(scratch, { recursive: true, force: true });
    }
    const byT = await seekPicture(base, '?t=6.2&args=--filter%20raw');
    expect(byT.width === native.width && byT.height === native.height,
           `the canvas is ${byT.width} x ${byT.height}, the still ${native.width} x ${native.height}`);
    expect(byT.rgb.equals(native.rgb), 'the picture at t=6.2 differs from the native still');
    expect(byT.moment > 0, `no moment for the link (${byT.moment})`);
    const byMoment = await seekPicture(base, `?t=0&at=${byT.moment}&args=--filter%20raw`);
    expect(byMoment.rgb.equals(byT.rgb), `the picture at at=${byT.moment} differs from t=6.2's`);
    return [...byT.errors, ...byMoment.errors];
  },

  // A far t (every seek's progress shown here from its first slice on, as
  // one longer than half a second shows it): the loading screen says how
  // far the seek has come while the page stays live, then the picture is
  // the native still's byte for byte. In a run (no state kept past its
  // start yet), 9 seeks far ahead: the progress shows over the picture,
  // then the moment.
  async seek_progress(base, options) {
    const scratch = mkdtempSync(join(tmpdir(), 'q2-still-'));
    let native;
    try {
      const still = join(scratch, 'still.png');
      execFileSync(options.native, ['--render', still, '--to', '24', '--filter', 'raw'],
                   { stdio: ['ignore', 'ignore', 'inherit'] });
      native = decodePng(readFileSync(still));
    } finally {
      rmSync(scratch, { recursive: true, force: true });
    }
    const everySeek = {
      before: (p) => p.evaluateOnNewDocument(() => { window.q2SeekProgressMs = 0; }),
    };
    const errors = [];
    const opened = await openPage(base, '?t=24&args=--filter%20raw', everySeek);
    try {
      const { page } = opened;
      const texts = new Set();
      for (const end = Date.now() + 60000; !(await visible(page, 'startpanel'));) {
        const s = await stats(page);
        if (s.seekProgressText) texts.add(s.seekProgressText);
        expect(Date.now() < end, `timed out waiting for the seek (stats: ${JSON.stringify(s)})`);
        await sleep(20);
      }
      const landed = await waitFor(page, 'the seek\'s picture', (x) => x.pictures > 0, 30000);
      const shares = landed.seekShares;
      expect(shares.length > 3 && shares.every((v, i) => i === 0 || v >= shares[i - 1]) &&
             shares[0] >= 0 && shares[shares.length - 1] < 1,
             `the progress shown: ${JSON.stringify(shares)}`);
      expect([...texts].some((t) => /^seeking [0-9]+ %$/.test(t)),
             `the loading screen said ${JSON.stringify([...texts])}`);
      const shown = await canvasRgb(page);
      expect(shown.rgb.equals(native.rgb), 'the picture at t=24 differs from the native still');
      console.log(`  t=24: ${landed.startSeekMs.toFixed(0)} ms, progress shown ` +
                  `${shares.length} times, said ${JSON.stringify([...texts].slice(0, 3))}…`);
      errors.push(...opened.errors);
    } finally {
      await opened.close();
    }
    const running = await openPage(base, '?t=1', everySeek);
    try {
      const { page } = running;
      await waitForStartControl(page);
      await page.click('#startbutton');
      const started = await waitFor(page, 'pictures', (x) => x.pictures > 5, 30000);
      await page.keyboard.press('Digit9');
      const target = started.songPatterns * 0.9;
      const nine = await waitFor(page, '9\'s seek', (x) => !x.seeking && x.seekTarget !== null &&
                                 Math.abs(x.seekTarget - target) < 1e-9 &&
                                 Math.abs(x.sceneTime - target) < 0.05, 60000);
      const over = nine.seekShownOverPicture - started.seekShownOverPicture;
      expect(over > 3, `the progress of 9 showed ${over} times over the picture`);
      expect(!(await visible(page, 'seekprogress')), 'the progress stayed after the seek');
      return [...errors, ...running.errors];
    } finally {
      await running.close();
    }
  },

  // Sound for 20 s: the context runs, the worklet is fed without a gap. A
  // gap while the page's main thread was kept from running for longer than
  // the buffer lasts (a test machine under load) says nothing about the
  // page: the measurement is made once more, and a second such gap fails.
  async audio(base) {
    for (let attempt = 1; ; ++attempt) {
      const { page, errors, close } = await openPage(base, '?autostart=1', { audio: true });
      try {
        await waitFor(page, 'the sound',
                      (x) => x.audioState === 'running' && x.framesConsumed > 0, 30000);
        const first = await stats(page);
        await sleep(20000);
        const s = await stats(page);
        const seconds = (s.framesConsumed - first.framesConsumed) / s.audioRate;
        expect(s.audioState === 'running', `the audio context is ${s.audioState}`);
        expect(seconds > 19, `only ${seconds.toFixed(2)} s of sound played in 20 s`);
        const bufferMs = s.leadFrames / s.audioRate * 1000;
        const gaps = `${s.underruns} underruns (${s.underrunFrames} frames; ` +
                     `[consumed, missing, time]: ${JSON.stringify(s.gaps)})`;
        if (s.underruns > 0 && s.longestPumpGapMs > bufferMs && attempt === 1) {
          console.log(`  ${gaps} while the page could not run for ` +
                      `${s.longestPumpGapMs.toFixed(0)} ms; measuring again`);
          continue;
        }
        expect(s.underruns === 0, `${gaps}; the page's longest pause ` +
                                  `${s.longestPumpGapMs.toFixed(0)} ms`);
        expect(s.soundFrom === 0, `the sound began at frame ${s.soundFrom}, not the run's first`);
        expect(s.soundPath === 'worklet', `the sound went through ${s.soundPath}`);
        const ahead = (s.framesProduced - s.framesConsumed) / s.audioRate * 1000;
        console.log(`  ${seconds.toFixed(2)} s played, no underrun; ahead ${ahead.toFixed(1)} ms, ` +
                    `base latency ${(s.baseLatency * 1000).toFixed(1)} ms, output latency ` +
                    `${(s.outputLatency * 1000).toFixed(1)} ms; longest animation callback ` +
                    `${s.longestCallbackMs.toFixed(1)} ms, longest pass ` +
                    `${s.longestStepMs.toFixed(1)} ms; machine ` +
                    `${(100 * s.stepMs / s.runMs).toFixed(1)}% of the time, ` +
                    `${(s.stepMs / s.steps).toFixed(2)} ms a pass`);
        return errors;
      } finally {
        await close();
      }
    }
  },

  // With autoplay refused until a gesture, ?autostart=1 runs silent and the
  // first click starts the sound.
  async autoplay(base) {
    const { page, errors, close } = await openPage(base, '?autostart=1', { audio: 'gesture' });
    try {
      const silent = await waitFor(page, 'pictures', (x) => x.pictures > 5, 30000);
      expect(silent.audioState === 'suspended', `the audio context is ${silent.audioState} ` +
                                                'before any gesture');
      await page.mouse.click(400, 300);
      await waitFor(page, 'the sound after a click',
                    (x) => x.audioState === 'running' && x.framesConsumed > 0, 30000);
      return errors;
    } finally {
      await close();
    }
  },

  // Without AudioWorklet (a page that is not a secure context: plain http
  // from a name that is not this machine's) the sound plays all the same.
  async insecure(base) {
    const url = new URL(base);
    const { page, errors, close } = await openPage(
      `http://q2.test:${url.port}/`, '?autostart=1',
      { audio: true, args: ['--host-resolver-rules=MAP q2.test 127.0.0.1'] });
    try {
      expect(!(await page.evaluate(() => window.isSecureContext)), 'a secure context');
      const s = await waitFor(page, 'the sound',
                              (x) => x.audioState === 'running' && x.framesConsumed > 0, 30000);
      expect(s.soundPath === 'script-processor', `the sound went through "${s.soundPath}"`);
      return errors;
    } finally {
      await close();
    }
  },

  // The buffer doubles after every underrun (up to 20 refreshes); a main
  // thread kept busy for longer than the buffer lasts makes one. ?buffer=
  // out of range is refused with the range.
  async buffer(base) {
    const { page, errors, close } = await openPage(base, '?autostart=1', { audio: true });
    try {
      const a = await waitFor(page, 'the sound',
                              (x) => x.audioState === 'running' && x.framesConsumed > 0, 30000);
      // Two refreshes, doubled by an underrun (a busy machine can make one
      // before the sound is first seen running).
      expect(a.bufferRefreshes === Math.min(20, 2 * 2 ** a.underruns),
             `the buffer is ${a.bufferRefreshes} after ${a.underruns} underruns from the start`);
      const before = a.underruns;
      await page.evaluate(() => { const end = performance.now() + 600; while (performance.now() < end); });
      const b = await waitFor(page, 'an underrun', (x) => x.underruns > before, 30000);
      const expected = Math.min(20, 2 * 2 ** b.underruns);
      expect(b.bufferRefreshes === expected,
             `${b.underruns} underruns and a buffer of ${b.bufferRefreshes}, not ${expected}`);
      expect(Math.abs(b.leadFrames - b.bufferRefreshes * b.rateHz * 44900 / 3146875) < 1e-6,
             `the lead is ${b.leadFrames} frames for ${b.bufferRefreshes} refreshes`);
      for (const value of ['abc', '50', '0.1', '-2']) {
        await page.goto(`${base}?buffer=${value}`, { waitUntil: 'load' });
        await page.waitForSelector('#errorpanel:not([hidden])', { timeout: 30000 });
        const text = await page.evaluate(() => document.getElementById('errortext').textContent);
        expect(text.includes(`buffer=${value}`) && text.includes('0.5 to 20'),
               `?buffer=${value}: ${text}`);
      }
      await page.goto(`${base}?buffer=8`, { waitUntil: 'load' });
      await waitForStartControl(page);
      return errors;
    } finally {
      await close();
    }
  },

  // What the page cannot do, each provoked, says so where it is seen.
  async messages(base, { site }) {
    const noAudio = () => { delete window.AudioContext; delete window.webkitAudioContext; };
    const cases = [
      { name: 'a file', url: pathToFileURL(join(resolve(site), 'index.html')).href,
        panel: 'errorpanel', words: ['served', 'node web/serve.mjs', 'README'] },
      { name: 'no WebAssembly', before: () => { delete window.WebAssembly; },
        panel: 'errorpanel', words: ['no WebAssembly'] },
      { name: 'no AudioContext', before: noAudio, panel: 'soundline',
        words: ['no sound', 'Web Audio'], runs: true },
      { name: 'no streaming fetch',
        before: () => Object.defineProperty(Response.prototype, 'body', { get: () => null }),
        panel: 'startpanel', words: ['start'], runs: true },
    ];
    const errors = [];
    for (const c of cases) {
      const before = c.before && ((p) => p.evaluateOnNewDocument(c.before));
      const opened = await openPage(c.url ? '' : base, c.url || '', { before });
      try {
        await opened.page.waitForSelector(`#${c.panel}:not([hidden])`, { timeout: 30000 });
        const text = await opened.page.evaluate((p) => document.getElementById(p).innerText,
                                                c.panel);
        for (const w of c.words) expect(text.includes(w), `${c.name}: no "${w}" in: ${text}`);
        if (c.runs) {
          await opened.page.click('#startbutton');
          await waitFor(opened.page, `pictures with ${c.name}`, (x) => x.pictures > 5, 30000);
        }
        // A page that cannot load says so itself, the browser's console aside.
        if (!c.url) errors.push(...opened.errors);
      } finally {
        await opened.close();
      }
    }
    return errors;
  },

  // A host that compresses: the loading progress never passes the whole.
  async compressed(base, { site }) {
    const server = await serve(site, 0, { gzip: true });
    const { page, errors, close } = await openPage(
      `http://127.0.0.1:${server.address().port}/`, '', {
        before: (p) => p.evaluateOnNewDocument(() => {
          window.q2progress = [];
          document.addEventListener('DOMContentLoaded', () => {
            const text = document.getElementById('progresstext');
            const bar = document.getElementById('progress');
            new MutationObserver(() => {
              window.q2progress.push([text.textContent, bar.getAttribute('value')]);
            }).observe(text, { childList: true, characterData: true, subtree: true });
          });
        }),
      });
    try {
      await waitForStartControl(page);
      const seen = await page.evaluate(() => window.q2progress);
      const encoding = await page.evaluate(async () =>
        (await fetch('quellorbinade.wasm')).headers.get('Content-Encoding'));
      expect(encoding === 'gzip', `the host sent ${encoding}`);
      expect(seen.length > 0, 'no progress shown');
      for (const [text, value] of seen) {
        const m = /loading (\d+) of (\d+)/.exec(text);
        expect(!m || Number(m[1]) <= Number(m[2]), `progress past the whole: ${text}`);
        expect(value === null || Number(value) <= 1, `progress bar at ${value}`);
      }
      return errors;
    } finally {
      await close();
      server.close();
    }
  },

  // The local server: a malformed address is a bad request and it goes on
  // serving; a folder that does not exist is named, from the command line too.
  async serve(base) {
    const get = (path) => new Promise((done, fail) => {
      const url = new URL(base);
      httpGet({ host: url.hostname, port: url.port, path }, (r) => { r.resume(); done(r.statusCode); })
        .on('error', fail);
    });
    for (const path of ['/%E0%A4%A', '/%', '/a%00b']) {
      const code = await get(path);
      expect(code === 400, `${path}: ${code}`);
    }
    expect(await get('/') === 200, 'the server stopped after a malformed address');
    const missing = join(tmpdir(), 'q2-no-such-site');
    let refusal = '';
    await serve(missing, 0).then((s) => s.close(), (e) => { refusal = e.message; });
    expect(refusal.includes(missing) && refusal.includes('does not exist'),
           `serve() of a missing folder: "${refusal}"`);
    const cli = spawnSync(process.execPath, [kServeScript, missing, '0'], { encoding: 'utf8',
                                                                           timeout: 30000 });
    expect(cli.status === 1 && cli.stderr.includes('does not exist'),
           `web/serve.mjs of a missing folder: ${cli.status} ${cli.stderr}`);
    return [];
  },

  // Space pauses and resumes; the page's keys never scroll it or reach the browser.
  async keys(base) {
    const { page, errors, close } = await openPage(base, '?args=--from%201');
    try {
      await page.evaluate(() => {
        document.body.style.overflow = 'auto';
        const tall = document.createElement('div');
        tall.style.height = '5000px';
        document.body.appendChild(tall);
        window.q2keys = [];
        window.addEventListener('keydown', (e) => window.q2keys.push([e.code, e.defaultPrevented]));
      });
      await waitForStartControl(page);
      await page.keyboard.press('Enter');  // any key starts
      await waitFor(page, 'pictures', (x) => x.pictures > 5, 30000);
      await page.keyboard.press('Space');
      await sleep(500);  // the pause takes effect within a pass
      const a = await stats(page);
      await sleep(1000);
      const b = await stats(page);
      expect(b.sceneTime === a.sceneTime, `Space did not pause (${a.sceneTime} -> ${b.sceneTime})`);
      await page.keyboard.press('Space');
      await sleep(1000);
      const c = await stats(page);
      expect(c.sceneTime > b.sceneTime, 'the second Space did not resume');
      for (const key of ['ArrowDown', 'ArrowUp', 'ArrowRight', 'PageDown', 'Space', 'End']) {
        await page.keyboard.press(key);
      }
      await page.keyboard.press('Space');
      const scrolled = await page.evaluate(() => window.scrollY);
      expect(scrolled === 0, `the keys scrolled the page by ${scrolled}`);
      const keys = await page.evaluate(() => window.q2keys);
      const let_through = keys.filter(([code, prevented]) => code !== 'Enter' && !prevented);
      expect(let_through.length === 0, `keys left to the browser: ${JSON.stringify(let_through)}`);
      return errors;
    } finally {
      await close();
    }
  },

  // On a 390 px portrait phone: a tap starts it; a tap shows the bar without
  // pausing, a tap with the bar shown pauses; the bar fits the width; once
  // faded it takes no taps (one where its pause button was only shows it).
  async touch(base) {
    const { page, errors, close } = await openPage(base, '?args=--from%201',
                                                   { touch: true, viewport: kPhone });
    const frozen = async () => {
      await sleep(800);  // a single tap acts once no second one follows
      const a = await stats(page);
      await sleep(1000);
      const b = await stats(page);
      return b.sceneTime === a.sceneTime;
    };
    const barShown = () => page.evaluate(() =>
      document.getElementById('bar').classList.contains('shown'));
    try {
      await waitForStartControl(page);
      await page.touchscreen.tap(195, 600);
      await waitFor(page, 'pictures after a tap', (x) => x.pictures > 5, 30000);
      await page.touchscreen.tap(195, 300);
      expect(await barShown(), 'no controls appeared on the tap');
      expect(!(await frozen()), 'the tap that showed the controls paused');
      const rects = await page.evaluate(() => [...document.querySelectorAll('#bar button')]
        .map((b) => { const r = b.getBoundingClientRect(); return [b.id, r.left, r.right]; }));
      for (const [id, left, right] of rects) {
        expect(left >= 0 && right <= kPhoneWidth, `${id} spans ${left}..${right} of ${kPhoneWidth} px`);
      }
      await page.touchscreen.tap(195, 300);
      expect(await frozen(), 'a tap with the controls shown did not pause');
      await page.touchscreen.tap(195, 300);  // resumes
      await page.waitForFunction(() => !document.getElementById('bar').classList.contains('shown'),
                                 { timeout: 30000 });
      const pause = await page.evaluate(() => {
        const r = document.getElementById('pausebutton').getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];
      });
      await page.touchscreen.tap(pause[0], pause[1]);
      expect(await barShown(), 'a tap on the faded bar did not show it');
      expect(!(await frozen()), 'a tap on the faded bar pressed its pause button');
      return errors;
    } finally {
      await close();
    }
  },

  // The start screen's key list on small phones, upright and on their side:
  // it fits the width and scrolls, from the title to its last line.
  async phone(base) {
    const errors = [];
    for (const viewport of [kPhone, { width: 844, height: 390 }, { width: 320, height: 480 }]) {
      const opened = await openPage(base, '', { touch: true, viewport });
      try {
        await waitForStartControl(opened.page);
        await opened.page.click('#help summary');
        const where = (selector, scroll) => opened.page.evaluate((sel, to) => {
          const panel = document.getElementById('startpanel');
          panel.scrollTop = to === 'top' ? 0 : panel.scrollHeight;
          const r = document.querySelector(sel).getBoundingClientRect();
          return { top: r.top, bottom: r.bottom, right: r.right };
        }, selector, scroll);
        const size = `${viewport.width}x${viewport.height}`;
        const title = await where('#startpanel h1', 'top');
        expect(title.top >= 0, `${size}: the title is cut off (top ${title.top})`);
        const last = await where('#help table:last-of-type tr:last-child', 'bottom');
        expect(last.bottom <= viewport.height, `${size}: the key list's last line is out of ` +
                                               `reach (bottom ${last.bottom})`);
        const widest = await opened.page.evaluate(() => Math.max(
          ...[...document.querySelectorAll('#help td')].map((t) => t.getBoundingClientRect().right)));
        expect(widest <= viewport.width, `${size}: the key list is ${widest} px wide`);
        expect((await stats(opened.page)).steps === 0, `${size}: opening the key list started it`);
        errors.push(...opened.errors);
      } finally {
        await opened.close();
      }
    }
    return errors;
  },

  // Keyboard only: Tab moves between the start screen's controls without
  // starting, with the focus shown; during the presentation Tab shows the
  // bar and moves along it, Enter presses the button in focus.
  async keyboard(base) {
    const { page, errors, close } = await openPage(base, '?args=--from%201');
    const focus = () => page.evaluate(() => {
      const f = document.activeElement;
      const style = getComputedStyle(f);
      return { id: f.id || f.tagName.toLowerCase(), outline: style.outlineStyle };
    });
    try {
      await waitForStartControl(page);
      await page.keyboard.press('Tab');
      const summary = await focus();
      expect(summary.id === 'summary', `Tab went to ${summary.id}`);
      expect(summary.outline !== 'none', 'the focus is not shown');
      await page.keyboard.press('Enter');
      expect(await page.evaluate(() => document.getElementById('help').open),
             'Enter did not open the key list');
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      expect((await focus()).id === 'startbutton', 'Shift+Tab did not go back to the start');
      expect((await stats(page)).steps === 0 && await visible(page, 'startpanel'),
             'moving between the controls started the presentation');
      await page.keyboard.press('Enter');
      await waitFor(page, 'pictures', (x) => x.pictures > 5, 30000);
      await page.keyboard.press('Tab');
      await page.keyboard.press('Tab');
      const second = await focus();
      expect(second.id === 'fullbutton' && second.outline !== 'none',
             `two Tabs: ${JSON.stringify(second)}`);
      expect(await page.evaluate(() => document.getElementById('bar').classList.contains('shown')),
             'Tab did not show the controls');
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      await page.keyboard.press('Enter');
      await sleep(500);
      const a = await stats(page);
      await sleep(1000);
      const b = await stats(page);
      expect(b.sceneTime === a.sceneTime, 'Enter on the pause button did not pause');
      return errors;
    } finally {
      await close();
    }
  },

  // F11 and a double click toggle full screen; without the Fullscreen API
  // the picture fills the page instead.
  async fullscreen(base) {
    const state = (page) => page.evaluate(() => [!!document.fullscreenElement,
                                                 document.getElementById('stage').className]);
    const started = async (page) => {
      await waitForStartControl(page);
      await page.click('#startbutton');
      await waitFor(page, 'pictures', (x) => x.pictures > 5, 30000);
    };
    const errors = [];
    const full = await openPage(base, '?args=--from%201');
    try {
      await started(full.page);
      await full.page.keyboard.press('F11');
      await sleep(300);
      expect((await state(full.page))[0], 'F11 did not enter full screen');
      await full.page.keyboard.press('F11');
      await sleep(300);
      expect(!(await state(full.page))[0], 'F11 did not leave full screen');
      await full.page.mouse.click(400, 300, { clickCount: 2 });
      await sleep(300);
      expect((await state(full.page))[0], 'a double click did not enter full screen');
      errors.push(...full.errors);
    } finally {
      await full.close();
    }
    const without = await openPage(base, '?args=--from%201', {
      before: (p) => p.evaluateOnNewDocument(() => {
        delete Element.prototype.requestFullscreen;
        Object.defineProperty(Document.prototype, 'fullscreenEnabled', { get: () => false });
      }),
    });
    try {
      await started(without.page);
      await without.page.keyboard.press('F11');
      await sleep(300);
      expect((await state(without.page))[1] === 'filled',
             'without the API the picture does not fill the page');
      await without.page.keyboard.press('F11');
      await sleep(300);
      expect((await state(without.page))[1] === '', 'F11 did not give the page back');
      return [...errors, ...without.errors];
    } finally {
      await without.close();
    }
  },

  // What the command line answers before a run, on the page: texts on the
  // closing screen (the intro's own help from its start-up, the host's
  // texts), refusals on the error screen naming what is wrong.
  async help(base) {
    const cases = [
      ['?args=-%3F', 'endpanel', ['some options:']],
      ['?args=--help', 'endpanel', ['some options:', 'host options', '--cpu NAME']],
      ['?args=--version', 'endpanel', ['quellorbinade ']],
      ['?args=--cpu%20help', 'endpanel', ['processors for --cpu', 'the default']],
      ['?args=--host-help', 'endpanel', ['host options']],
      ['?args=--render%20x.png', 'errorpanel', ['--render']],
      ['?args=--fps%2030', 'errorpanel', ['--fps']],
      ['?t=999', 'errorpanel', ['t 999', 'patterns']],
      ['?args=--from%20999', 'errorpanel', ['--from 999', 'patterns']],
      ['?args=-debug%00-hc', 'errorpanel', ['NUL']],
      ['?t=6%002', 'errorpanel', ['NUL']],
    ];
    const { page, errors, close } = await openPage(base, '');
    try {
      for (const [query, panel, words] of cases) {
        await page.goto(`${base}${query}`, { waitUntil: 'load' });
        await page.waitForSelector(`#${panel}:not([hidden])`, { timeout: 30000 });
        const text = await page.evaluate((p) => document.getElementById(p).innerText, panel);
        for (const w of words) expect(text.includes(w), `${query}: no "${w}" in ${panel}: ${text}`);
        expect((await stats(page)).steps === 0, `${query}: the presentation ran`);
      }
      return errors;
    } finally {
      await close();
    }
  },

  // With -debug the arrows seek a pattern, as the key list says: three
  // presses of Right move the scene clock three patterns on, more than the
  // machine time that passed accounts for.
  async seek(base) {
    const { page, errors, close } = await openPage(base, '?args=-debug%20--from%201');
    try {
      await waitForStartControl(page);
      await page.click('#startbutton');
      const a = await waitFor(page, 'pictures', (x) => x.pictures > 5, 30000);
      for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowRight');
      const b = await waitFor(page, 'the seek', (x) => x.sceneTime >= a.sceneTime + 2.5, 30000);
      // A pattern lasts seconds of machine time; the sound counts it.
      const machineSeconds = (b.framesProduced - a.framesProduced) / b.rateHz;
      expect(machineSeconds < 5, `${machineSeconds.toFixed(1)} s of machine time, not a seek`);
      return errors;
    } finally {
      await close();
    }
  },

  // The timeline: shown when the pointer moves, the song's length and its
  // scenes marked; paused, a click seeks to the moment under the pointer and
  // shows it, a drag to where it is let go; it fades again.
  async timeline(base) {
    const { page, errors, close } = await openPage(base, '?args=--from%201');
    try {
      await startedPaused(page);
      // Hidden (or faded, should the browser have reported a move as the
      // start screen went) until the pointer moves.
      await waitFor(page, 'no timeline', (x) => !x.timelineShown, 15000);
      await page.mouse.move(400, 200);
      await page.mouse.move(410, 210);
      const shown = await waitFor(page, 'the timeline', (x) => x.timelineShown, 10000);
      const song = shown.songPatterns * shown.secondsPerPattern;
      expect(shown.songPatterns === 28 && Math.abs(song - 215) < 1,
             `the song: ${shown.songPatterns} patterns, ${song.toFixed(2)} s`);
      const view = await page.evaluate(() => ({
        clock: document.getElementById('clock').textContent,
        marks: [...document.querySelectorAll('#marks .mark')].map((m) => m.className),
        track: (({ left, top, width, height }) => ({ left, top, width, height }))(
          document.getElementById('track').getBoundingClientRect()),
      }));
      expect(view.clock.includes('/ 3:35'), `the clock says "${view.clock}"`);
      for (const kind of ['title', 'raytraced', 'layer']) {
        expect(view.marks.filter((c) => c === `mark ${kind}`).length >= 2,
               `marks: ${JSON.stringify(view.marks)}`);
      }
      const y = Math.round(view.track.top + view.track.height / 2);
      const at = (share) => Math.round(view.track.left + share * view.track.width);
      const timeAt = (x) => (x - view.track.left) / view.track.width * shown.songPatterns;
      const landsAt = async (what, expected) => {
        const s = await waitFor(page, what, (x) => x.seekTarget !== null &&
                                Math.abs(x.seekTarget - expected) < 1e-9 &&
                                Math.abs(x.sceneTime - expected) < 0.05, 30000);
        // Paused, it stays there.
        const later = await waitFor(page, 'more animation frames',
                                    (x) => x.callbacks > s.callbacks + 10, 10000);
        expect(later.sceneTime === s.sceneTime && later.hostPaused,
               `${what}: ${s.sceneTime} then ${later.sceneTime}`);
        return s;
      };
      await page.mouse.click(at(0.5), y);
      const clicked = await landsAt('the clicked moment', timeAt(at(0.5)));
      expect(clicked.note.startsWith('→ ') && clicked.note.includes('·'),
             `the seek's message: "${clicked.note}"`);
      await page.mouse.move(at(0.25), y);
      await page.mouse.down();
      for (const share of [0.35, 0.5, 0.65, 0.75]) await page.mouse.move(at(share), y);
      await page.mouse.up();
      await landsAt('the moment dragged to', timeAt(at(0.75)));
      await page.mouse.move(400, 100);
      await waitFor(page, 'the timeline to fade', (x) => !x.timelineShown, 15000);
      await page.keyboard.press('Space');
      await waitFor(page, 'the run on from there',
                    (x) => x.sceneTime > timeAt(at(0.75)) + 0.05, 30000);
      // Playing, a seek drops the sound queued of the old moment: the first
      // frame the queue plays after it is of the new one.
      await page.keyboard.press('Digit2');
      const target = shown.songPatterns * 0.2;
      const s = await waitFor(page, 'the sound after a seek while playing',
                              (x) => Math.abs(x.seekTarget - target) < 1e-9 &&
                                     x.firstPlayed !== null && x.sceneTime >= target - 0.05 &&
                                     x.sceneTime < target + 1, 30000);
      expect(s.audioState === 'running' && s.firstPlayed >= s.seekBase,
             `after the seek the queue played frame ${s.firstPlayed} first, the seek was at ` +
             `${s.seekBase} (audio ${s.audioState})`);
      return errors;
    } finally {
      await close();
    }
  },

  // The seek keys without -debug, paused: → and ← 5 s, 5 to half the song,
  // Home to its start; `.` a display refresh at a time, still paused.
  async seek_keys(base) {
    const { page, errors, close } = await openPage(base, '?args=--from%203');
    try {
      const start = await startedPaused(page);
      const pattern = start.secondsPerPattern;
      const cases = [
        ['ArrowRight', (t) => t + 5 / pattern],
        ['ArrowLeft', (t) => t - 5 / pattern],
        ['Digit5', () => start.songPatterns / 2],
        ['Home', () => 0],
      ];
      let now = start.sceneTime;
      for (const [key, target] of cases) {
        const expected = target(now);
        await page.keyboard.press(key);
        const s = await waitFor(page, `${key} from ${now.toFixed(3)} to ${expected.toFixed(3)}`,
                                (x) => x.seekTarget !== null &&
                                       Math.abs(x.seekTarget - expected) < 1e-9 &&
                                       Math.abs(x.sceneTime - expected) < 0.05, 30000);
        expect(s.hostPaused, `${key} resumed`);
        now = s.sceneTime;
      }
      const before = await stats(page);
      for (let i = 0; i < 10; ++i) await page.keyboard.press('Period');
      const stepped = await waitFor(page, 'ten refreshes on',
                                    (x) => x.pausedHeard !== before.pausedHeard, 10000);
      const refresh = Math.round(before.rateHz * 44900 / 3146875);
      expect(stepped.pausedHeard - before.pausedHeard === 10 * refresh && stepped.hostPaused,
             `ten steps moved ${stepped.pausedHeard - before.pausedHeard} frames, not ` +
             `${10 * refresh}`);
      await waitFor(page, 'the pictures of the steps', (x) => x.sceneTime > before.sceneTime,
                    10000);
      return errors;
    } finally {
      await close();
    }
  },

  // Paused, a seek shows the picture it landed on even when reports of the
  // worklet come between its landing and the next animation frame (each of
  // which could run the machine on): here every frame waits a quarter of a
  // second once paused. The picture held is the one within a row of the
  // target, and stays.
  async seek_paused_reports(base) {
    const slowFrames = (page) => page.evaluateOnNewDocument(() => {
      const real = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) =>
        window.q2SlowFrames ? setTimeout(() => real(callback), 250) : real(callback);
    });
    const { page, errors, close } = await openPage(base, '?args=--from%203',
                                                   { before: slowFrames });
    try {
      const start = await startedPaused(page);
      await page.evaluate(() => { window.q2SlowFrames = true; });
      let now = start.sceneTime;
      for (const digit of [8, 9]) {
        const key = `Digit${digit}`, target = start.songPatterns * digit / 10;
        await page.keyboard.press(key);
        const landed = await waitFor(page, `${key} to ${target.toFixed(3)}`,
                                     (x) => Math.abs(x.seekTarget - target) < 1e-9 && !x.seeking &&
                                            x.sceneTime !== now, 30000);
        for (let i = 0; i < 6; ++i) {
          await new Promise((done) => setTimeout(done, 200));
          const held = await stats(page);
          expect(held.hostPaused && held.sceneTime === landed.sceneTime &&
                 Math.abs(held.sceneTime - target) <= 2 / 64,
                 `${key}: the picture held shows ${held.sceneTime.toFixed(4)} for ` +
                 `${target.toFixed(4)} (at first ${landed.sceneTime.toFixed(4)})`);
        }
        now = landed.sceneTime;
      }
      return errors;
    } finally {
      await close();
    }
  },

  // Space (and a click on the picture) stops the machine and its sound: the
  // worklet plays zeros, no gap is counted; Space again plays on.
  async pause(base) {
    const { page, errors, close } = await openPage(base, '?autostart=1&args=--from%206',
                                                   { audio: true });
    try {
      await waitFor(page, 'sound', (x) => x.audioState === 'running' && loudest(x, 0) > 0, 30000);
      await page.keyboard.press('Space');
      const paused = await silentFor(page, 'after Space');
      expect(paused.note === 'paused' && await visible(page, 'pausemark'),
             `paused: note "${paused.note}", mark ${await visible(page, 'pausemark')}`);
      await page.keyboard.press('Space');
      const playing = await waitFor(page, 'the sound again', (x) => !x.hostPaused &&
                                    loudest(x, paused.reports) > 0 &&
                                    x.sceneTime > paused.sceneTime, 30000);
      expect(playing.underruns === paused.underruns, 'the pause counted as a gap');
      await page.mouse.click(400, 300);
      await waitFor(page, 'a pause by a click', (x) => x.hostPaused, 10000);
      await silentFor(page, 'after a click');
      return errors;
    } finally {
      await close();
    }
  },

  // The device's latency figure may move while the machine is held (a busy
  // machine, a device reconfigured): the picture held stays the one the
  // pause chose.
  async paused_latency(base) {
    const moving = (page) => page.evaluateOnNewDocument(() => {
      const real = Object.getOwnPropertyDescriptor(AudioContext.prototype, 'outputLatency').get;
      let reads = 0;
      Object.defineProperty(AudioContext.prototype, 'outputLatency', {
        get() { reads += 1; return real.call(this) + (reads % 2 ? 0.5 : 0); },
      });
    });
    // The moment shown, looked at a few times over some animation frames.
    const held = async (what) => {
      const first = await silentFor(page, what);
      for (let i = 0; i < 8; ++i) {
        await new Promise((done) => setTimeout(done, 60));
        const s = await stats(page);
        expect(s.sceneTime === first.sceneTime,
               `the picture moved while paused ${what}: ${first.sceneTime} -> ${s.sceneTime}`);
      }
    };
    const { page, errors, close } = await openPage(base, '?autostart=1&args=--from%206',
                                                   { audio: true, before: moving });
    try {
      await waitFor(page, 'sound', (x) => x.audioState === 'running' && loudest(x, 0) > 0, 30000);
      await page.keyboard.press('Space');
      await held('with the latency moving');
      return errors;
    } finally {
      await close();
    }
  },

  // ↑ / ↓ move the volume in steps of 10 % and M turns the sound off and
  // on, each said on screen and applied by the worklet.
  async volume(base) {
    const { page, errors, close } = await openPage(base, '?autostart=1&args=--from%206',
                                                   { audio: true });
    try {
      await waitFor(page, 'sound', (x) => x.audioState === 'running' && x.outputGain === 1, 30000);
      const cases = [
        ['ArrowDown', 90, false, 0.9, 'volume 90 %'],
        ['ArrowDown', 80, false, 0.8, 'volume 80 %'],
        ['KeyM', 80, true, 0, 'sound off'],
        ['KeyM', 80, false, 0.8, 'volume 80 %'],
        ['ArrowUp', 90, false, 0.9, 'volume 90 %'],
        ['ArrowUp', 100, false, 1, 'volume 100 %'],
        ['ArrowUp', 100, false, 1, 'volume 100 %'],
      ];
      for (const [key, level, muted, gain, note] of cases) {
        await page.keyboard.press(key);
        const s = await waitFor(page, `${key} to ${level} %${muted ? ', muted' : ''}`,
                                (x) => x.outputGain === gain, 10000);
        expect(s.volume === level && s.muted === muted && s.note.startsWith(note),
               `${key}: volume ${s.volume}, muted ${s.muted}, note "${s.note}"`);
        if (muted) {
          const quiet = await waitFor(page, 'reports while muted',
                                      (x) => x.reports > s.reports + 12, 10000);
          expect(loudest(quiet, s.reports + 2) === 0, 'sound while muted');
        }
      }
      expect(!(await stats(page)).hostPaused, 'the volume keys paused');
      return errors;
    } finally {
      await close();
    }
  },

  // Escape in full screen leaves it, the next Escape ends the presentation;
  // the closing screen starts it again.
  async escape(base) {
    const { page, errors, close } = await openPage(base, '?args=--from%201');
    try {
      await waitForStartControl(page);
      await page.click('#startbutton');
      await waitFor(page, 'pictures', (x) => x.pictures > 5, 30000);
      await page.keyboard.press('F11');
      await page.waitForFunction(() => !!document.fullscreenElement, { timeout: 10000 });
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.fullscreenElement, { timeout: 10000 });
      const left = await stats(page);
      expect(!left.ended, 'one Escape in full screen ended the presentation');
      await waitFor(page, 'pictures after leaving full screen',
                    (x) => x.pictures > left.pictures + 5, 30000);
      await page.keyboard.press('Escape');
      const s = await waitFor(page, 'the end', (x) => x.ended, 10000);
      expect(s.exitCode === 0, `exit code ${s.exitCode}`);
      expect(await visible(page, 'endpanel'), 'no closing screen');
      // Nothing runs on the closing screen: no sound queue, no frames.
      const still = await waitFor(page, 'the sound stopped', (x) => x.audioState === 'suspended',
                                  10000);
      await sleep(1000);
      const later = await stats(page);
      expect(later.reports === still.reports && later.callbacks === still.callbacks,
             `after the end: ${later.reports - still.reports} reports of the sound queue, ` +
             `${later.callbacks - still.callbacks} animation frames`);
      const before = s.pictures;
      await page.click('#againbutton');
      await waitFor(page, 'a second run', (x) => !x.ended && x.pictures > before + 5, 30000);
      return errors;
    } finally {
      await close();
    }
  },
};

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const names = options.checks.length ? options.checks : Object.keys(kChecks);
  for (const n of names) if (!kChecks[n]) throw new Error(`no check named ${n}`);
  for (const f of ['index.html', 'quellorbinade.js', 'quellorbinade.wasm']) {
    if (!existsSync(join(options.site, f))) {
      throw new Error(`${join(options.site, f)} is missing: build the site with \`make web\``);
    }
  }
  if (!existsSync(kChromium)) {
    throw new Error(`the browser ${kChromium} cannot start: it is not installed ` +
                    '(scripts/install-deps.sh installs chromium)');
  }
  const server = await serve(options.site, 0);
  const base = `http://127.0.0.1:${server.address().port}/`;
  let failed = 0;
  try {
    for (const name of names) {
      const started = Date.now();
      try {
        const errors = await kChecks[name](base, options);
        expect(errors.length === 0, `the console shows errors: ${errors.join(' | ')}`);
        console.log(`ok ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
      } catch (e) {
        ++failed;
        console.log(`FAILED ${name}: ${e instanceof CheckFailed ? e.message : e.stack || e}`);
      }
    }
  } finally {
    server.close();
  }
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.log(`FAILED: ${e.message}`);
  process.exit(1);
});
