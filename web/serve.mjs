#!/usr/bin/env node
// Serves a folder (by default build-web/site) on 127.0.0.1 and prints its
// address:  node web/serve.mjs [FOLDER] [PORT]   (PORT 0: any free port)
// Static files only, nothing outside the folder; the browser tests start it
// through serve() below (with { gzip: true }, compressed as many hosts do).
import { createServer } from 'node:http';
import { statSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.css': 'text/css; charset=utf-8',
};

// The file a request names inside root, or null for a path that is
// malformed or leaves the folder.
function fileFor(root, url) {
  let path;
  try {
    path = decodeURIComponent(new URL(url, 'http://localhost').pathname);
  } catch {
    return null;
  }
  if (path.includes('\0')) return null;
  const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
  return file === root || file.startsWith(root + sep) ? file : null;
}

export function serve(folder, port = 0, { gzip = false } = {}) {
  const root = resolve(folder);
  let isFolder = false;
  try {
    isFolder = statSync(root).isDirectory();
  } catch {}
  if (!isFolder) {
    return Promise.reject(new Error(`${folder} does not exist or is not a folder ` +
                                    '(build the site with `make web`)'));
  }
  const server = createServer(async (request, response) => {
    const file = fileFor(root, request.url);
    if (!file) {
      response.writeHead(400, { 'Content-Type': 'text/plain' }).end('bad request\n');
      return;
    }
    try {
      let body = await readFile(file);
      const headers = {
        'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      };
      if (gzip && /\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
        body = gzipSync(body);
        headers['Content-Encoding'] = 'gzip';
      }
      headers['Content-Length'] = body.length;
      response.writeHead(200, headers);
      response.end(request.method === 'HEAD' ? undefined : body);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
    }
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => done(server));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const folder = process.argv[2] || 'build-web/site';
  const port = Number(process.argv[3] ?? 8080);
  serve(folder, port).then(
    (server) => console.log(`serving ${folder} at http://127.0.0.1:${server.address().port}/`),
    (e) => { console.error(`serve: ${e.message}`); process.exit(1); });
}
