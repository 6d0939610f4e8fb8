#!/usr/bin/env node
// The WebAssembly build computes the same machine as the native one: stills
// at known moments and the sound of the first scene units, then every frame
// and all the sound of the whole presentation at 5 frames a second, rendered
// by the browser build under Node.js (stepped pass by pass as the page steps
// it) and by the native renderer, compared byte for byte.
//   node tests/web/determinism_test.mjs --native build/quellorbinade --site build-web/site
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { inflateSync } from 'node:zlib';

// Each case: the command line (without --render, --to and --filter), the
// moment of the still, and whether the sound up to it is compared too.
const kCases = [
  { args: [], to: 3, sound: true },             // start-up, tunnel, the first raytraced scene
  { args: ['--from', '6'], to: 6.2 },           // the title card over the raytracer
  { args: ['-hc', '--from', '12.5'], to: 13 },  // HiColor
  { args: ['--from', '18.4'], to: 18.6 },       // plasma and greetings
  { args: ['-nofog', '--from', '21.8'], to: 22 },
];
const kWholeRunFps = 5;
const kWholeRunArgs = [];

function parseArgs(argv) {
  const o = {};
  for (let i = 0; i < argv.length; i += 2) o[argv[i].replace(/^--/, '')] = argv[i + 1];
  if (!o.native || !o.site) throw new Error('usage: --native PROGRAM --site FOLDER');
  return o;
}

// The pixels of an 8-bit RGB or RGBA PNG without interlace, as RGB.
function decodePng(bytes) {
  const width = bytes.readUInt32BE(16), height = bytes.readUInt32BE(20);
  const depth = bytes[24], type = bytes[25], interlace = bytes[28];
  if (depth !== 8 || (type !== 2 && type !== 6) || interlace !== 0) {
    throw new Error(`unexpected PNG format (depth ${depth}, colour type ${type})`);
  }
  const channels = type === 2 ? 3 : 4;
  const idat = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const kind = bytes.toString('latin1', at + 4, at + 8);
    if (kind === 'IDAT') idat.push(bytes.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 3);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0, b = previous[i];
      const c = i >= channels ? previous[i - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + predictor) & 0xFF;
    }
    for (let x = 0; x < width; ++x) line.copy(out, (y * width + x) * 3, x * channels, x * channels + 3);
    previous = line;
  }
  return { width, height, rgb: out };
}

// The samples of a 16-bit PCM WAV's data chunk.
function wavData(bytes) {
  for (let at = 12; at < bytes.length;) {
    const kind = bytes.toString('latin1', at, at + 4), length = bytes.readUInt32LE(at + 4);
    if (kind === 'data') return bytes.subarray(at + 8, at + 8 + length);
    at += 8 + length + (length & 1);
  }
  throw new Error('no data chunk');
}

function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; ++i) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}

// The same for sound that ends at different moments: the native render stops
// at a capture moment, the browser build at the end of a pass.
function firstSoundDifference(a, b) {
  const n = Math.min(a.length, b.length);
  if (n < a.length - 4 * 44100 * 0.2) return n;  // more than a pass missing
  return firstDifference(a.subarray(0, n), b.subarray(0, n));
}

async function loadModule(site) {
  for (const f of ['quellorbinade.js', 'quellorbinade.wasm']) {
    if (!existsSync(join(site, f))) {
      throw new Error(`${join(site, f)} is missing: build the site with \`make web\``);
    }
  }
  const require = createRequire(import.meta.url);
  const create = require(resolve(site, 'quellorbinade.js'));
  return create({ wasmBinary: readFileSync(resolve(site, 'quellorbinade.wasm')),
                  print: () => {}, printErr: (t) => console.error(t) });
}

// Steps the browser build until its newest picture was composed at or past
// `to` (to the end for null): that picture (320 x 400 RGB) and the sound of
// every pass up to it; onStep(produced) runs after every pass with the
// sample frames produced so far.
function renderInWasm(M, args, to, onStep = null) {
  const text = args.join('\n');
  const n = M.lengthBytesUTF8(text) + 1;
  const p = M._malloc(n);
  M.stringToUTF8(text, p, n);
  const page = M._q2_new(p);
  M._free(p);
  try {
    const error = M.UTF8ToString(M._q2_error(page));
    if (error) throw new Error(error);
    const sound = [];
    for (;;) {
      M._q2_step(page);
      if (M._q2_ended(page)) {
        if (to === null) break;
        throw new Error(`the program ended before ${to}`);
      }
      const count = M._q2_step_sample_count(page);
      const from = M._q2_step_samples(page);
      sound.push(Buffer.from(M.HEAPU8.slice(from, from + 2 * count)));
      if (onStep) onStep(page, M._q2_frames_produced(page));
      M._q2_choose(page, -1);
      if (to !== null && M._q2_shown_scene_time(page) >= to) break;
    }
    const scan = M._q2_scanout(page);
    return { rgb: Buffer.from(M.HEAPU8.slice(scan, scan + 320 * 400 * 3)),
             sound: Buffer.concat(sound) };
  } finally {
    M._q2_delete(page);
  }
}

// Every frame of the whole presentation and its sound, at kWholeRunFps: the
// native camera's frame k shows the refresh on the screen at its moment,
// which the browser build chooses by the sound's position of that moment.
function wholeRun(M, native, scratch) {
  const folder = join(scratch, 'frames') + '/';
  execFileSync(native, ['--render', folder, '--fps', String(kWholeRunFps), '--size', '320x400',
                        '--filter', 'raw', ...kWholeRunArgs], { stdio: ['ignore', 'ignore', 'inherit'] });
  const frames = readdirSync(folder).filter((f) => f.endsWith('.png')).sort();
  let differing = null;
  let seen = 0;
  // The sound's position of capture moment k: the moment in PIT clocks
  // (1,193,182 a second, rounded down), then in sample frames of 44.1 kHz.
  const kPitHz = 1193182;
  const soundAt = (k) => Math.floor(Math.floor(k * kPitHz / kWholeRunFps) * 44100 / kPitHz);
  const wasm = renderInWasm(M, kWholeRunArgs, null, (page, produced) => {
    for (; seen < frames.length && soundAt(seen) < produced; ++seen) {
      M._q2_choose(page, soundAt(seen));
      const scan = M._q2_scanout(page);
      if (differing !== null) continue;
      const png = decodePng(readFileSync(join(folder, frames[seen])));
      const picture = M.HEAPU8.subarray(scan, scan + 320 * 400 * 3);
      let bytes = 0;
      for (let i = 0; i < picture.length; ++i) bytes += png.rgb[i] !== picture[i];
      if (bytes > 0) {
        differing = `frame ${seen} differs in ${bytes} bytes from byte ` +
                    `${firstDifference(png.rgb, picture)}`;
      }
    }
  });
  const samples = wavData(readFileSync(join(folder, 'audio.wav')));
  const at = firstSoundDifference(samples, wasm.sound);
  const problems = [];
  if (seen !== frames.length) problems.push(`${seen} frames, native ${frames.length}`);
  if (differing) problems.push(differing);
  if (at >= 0) problems.push(`sound differs from byte ${at} of ${samples.length}`);
  const name = `the whole presentation at ${kWholeRunFps} fps`;
  if (problems.length) {
    console.log(`FAILED ${name}: ${problems.join('; ')}`);
    return false;
  }
  console.log(`ok ${name} (${frames.length} frames and ${(samples.length / 4 / 44100).toFixed(1)} s ` +
              'of sound equal)');
  return true;
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const M = await loadModule(options.site);
  const scratch = mkdtempSync(join(tmpdir(), 'q2-determinism-'));
  let failed = 0;
  try {
    for (const c of kCases) {
      const name = `${c.args.join(' ') || '(no options)'} to ${c.to}`;
      const still = join(scratch, 'still.png');
      execFileSync(options.native, ['--render', still, '--to', String(c.to), '--filter', 'raw',
                                    ...c.args], { stdio: ['ignore', 'ignore', 'inherit'] });
      const native = decodePng(readFileSync(still));
      const wasm = renderInWasm(M, c.args, c.to);
      const pixel = firstDifference(native.rgb, wasm.rgb);
      let ok = native.width === 320 && native.height === 400 && pixel < 0;
      let detail = ok ? '' : ` pictures differ from byte ${pixel} (pixel ${Math.floor(pixel / 3) % 320},` +
                               ` ${Math.floor(pixel / 3 / 320)})`;
      if (c.sound) {
        const wav = join(scratch, 'sound.wav');
        execFileSync(options.native, ['--render', wav, '--to', String(c.to), ...c.args],
                     { stdio: ['ignore', 'ignore', 'inherit'] });
        const samples = wavData(readFileSync(wav));
        const at = firstSoundDifference(samples, wasm.sound);
        if (at >= 0) {
          ok = false;
          detail += ` sound differs from byte ${at} of ${samples.length} (wasm ${wasm.sound.length})`;
        } else {
          detail += ` (${(samples.length / 4 / 44100).toFixed(2)} s of sound equal)`;
        }
      }
      if (!ok) ++failed;
      console.log(`${ok ? 'ok' : 'FAILED'} ${name}${detail}`);
    }
    if (!wholeRun(M, options.native, scratch)) ++failed;
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.log(`FAILED: ${e.message}`);
  process.exit(1);
});
