// What the browser test (web/test.mjs) and the page's benchmark (web/bench.mjs)
// share: the static server, Debian's headless chromium, the game's trace
// events with waiters, the main-thread long tasks, and the way from the menu
// to the first shot in level 1.
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

// A phone-sized landscape screen (the iPhone5 profile), with touch as well as a mouse.
export const viewport = { width: 1136, height: 640, hasTouch: true };

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png' };

// A plain static server of dir on the loopback address. Its `sent` counts the
// body bytes of every response, the page's download, and `sentBy` them by path.
export function serve(dir) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const rel = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
    const file = path.join(dir, rel);
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    const body = fs.readFileSync(file);
    server.sent += body.length;
    server.sentBy[rel] = (server.sentBy[rel] || 0) + body.length;
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Content-Length': body.length, 'Cache-Control': 'no-store' });
    res.end(body);
  });
  server.sent = 0;
  server.sentBy = {};
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Debian's chromium, headless, WebGL through SwiftShader; close() also removes its profile.
export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'mv-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
      '--autoplay-policy=user-gesture-required', '--no-first-run', '--no-default-browser-check',
      '--window-size=' + viewport.width + ',' + viewport.height],
  });
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const isScreen = (name, visible) => (e) => e.event === 'screen' && e.name === name && e.visible === visible;

// Each wait's limit is what a quiet machine needs, times this: a slow or busy
// one (two cores running other tests) takes longer, and a wait on an event
// costs nothing once it comes.
const patience = Number(process.env.MV_WEB_PATIENCE || 3);

// The game's trace events (console lines that start with a brace), each with
// the wall time it came at, and waiters for the next one that matches.
export class Trace {
  constructor() {
    this.events = [];
    this.waiters = [];
  }

  // Takes a console line; false when it is no trace event.
  take(text) {
    if (!text.startsWith('{')) return false;
    let ev;
    try { ev = JSON.parse(text); } catch { return false; /* a log line that starts with a brace */ }
    ev.at = Date.now();
    this.events.push(ev);
    for (const w of this.waiters.slice()) {
      if (w.match(ev)) {
        this.waiters.splice(this.waiters.indexOf(w), 1);
        // A pending limit would keep node running after the last step.
        clearTimeout(w.timer);
        w.resolve(ev);
      }
    }
    return true;
  }

  // The first event from index `since` on that matches, waiting up to limitMs (times the patience).
  waitFor(desc, match, limitMs, since = 0) {
    const ms = limitMs * patience;
    const seen = this.events.slice(since).find(match);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const w = { match, resolve };
      this.waiters.push(w);
      w.timer = setTimeout(() => {
        if (this.waiters.includes(w)) {
          this.waiters.splice(this.waiters.indexOf(w), 1);
          reject(new Error('timed out after ' + ms / 1000 + ' s waiting for ' + desc));
        }
      }, ms);
    });
  }
}

// Keeps the page's main-thread tasks over 50 ms (Chromium's long tasks) from
// the start of every document the page opens from now on.
export function watchLongTasks(page) {
  return page.evaluateOnNewDocument(() => {
    window.mvLongTasks = [];
    try {
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.mvLongTasks.push({ start: e.startTime, ms: e.duration });
      }).observe({ type: 'longtask', buffered: true });
    } catch { /* no long-task timing in this browser */ }
  });
}

// The page's clock (performance.now()) at a trace event: both clocks are the machine's.
export function pageTime(page, ev) {
  return page.evaluate((at) => at - performance.timeOrigin, ev.at);
}

// The long tasks that started at or after the page time `since`.
export async function longTasksSince(page, since) {
  return page.evaluate((since) => (window.mvLongTasks || []).filter((t) => t.start >= since), since);
}

// The wasm memory the page holds (it only grows).
export function wasmBytes(page) {
  return page.evaluate(() => (window.Module && Module.HEAP8 ? Module.HEAP8.length : 0));
}

// From the main menu to one shot at the chain in level 1, as a player clicks
// it: Play, normal on the first play's difficulty question, the first
// thumbnail. pause(name) runs before each click ('menu', 'stageSelector') and
// may take screenshots; the times of the clicks after the menu's event are returned.
export async function menuToFirstShot(page, trace, menu, pause) {
  const clicks = {};
  await pause('menu');
  let since = trace.events.length;
  clicks.play = Date.now() - menu.at;
  await page.mouse.click(568, 258);
  const first = await trace.waitFor('the stage selector or the difficulty',
    (e) => isScreen('stageSelector', true)(e) || (e.event === 'difficultyPanel' && e.visible), 5000, since);
  if (first.event === 'difficultyPanel') {
    await sleep(300);
    clicks.normal = Date.now() - menu.at;
    await page.keyboard.press('Enter');
    await trace.waitFor('the stage selector', isScreen('stageSelector', true), 5000, since);
  }
  await pause('stageSelector');
  since = trace.events.length;
  clicks.level1 = Date.now() - menu.at;
  await page.mouse.click(290, 240);
  await trace.waitFor('level 1', (e) => e.event === 'changescreen' && e.level === 1, 5000, since);
  await trace.waitFor('the play screen', isScreen('play', true), 5000, since);
  await trace.waitFor('the chain rolling in', (e) => e.event === 'rollInEnded', 20000, since);
  since = trace.events.length;
  await page.mouse.move(700, 200);
  await page.mouse.click(700, 200);
  await trace.waitFor('a shot', (e) => e.event === 'shot', 3000, since);
  return clicks;
}

// Animation frames the page gets in ms of wall time, as frames a second.
export async function frameRate(page, ms) {
  return page.evaluate((ms) => new Promise((resolve) => {
    let n = 0;
    const t0 = performance.now();
    function tick(t) {
      if (t - t0 >= ms) { resolve(n * 1000 / (t - t0)); return; }
      n++;
      requestAnimationFrame(tick);
    }
    requestAnimationFrame(tick);
  }), ms);
}
