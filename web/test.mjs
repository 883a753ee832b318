// Plays the browser build in Debian's headless chromium through the DevTools
// protocol: menu, stage selector, level 1 with a shot, the bot's win of level
// 1, and a reload that must find level 2 open. Any console error fails it.
//
// node web/test.mjs DIR [SHOTS]: DIR holds the page (build-web/), SHOTS gets
// the screenshots (default DIR/shots). Prints the figures it measured.
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const dir = path.resolve(process.argv[2] || 'build-web');
const shots = path.resolve(process.argv[3] || path.join(dir, 'shots'));
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
// A phone-sized landscape screen (the iPhone5 profile), with touch as well as a mouse.
const viewport = { width: 1136, height: 640, hasTouch: true };
fs.mkdirSync(shots, { recursive: true });

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png' };

// A plain static server on the loopback address.
function serve() {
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
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Content-Length': body.length, 'Cache-Control': 'no-store' });
    res.end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const failures = [];
const started = Date.now();
const figures = {};
function fail(what) {
  failures.push(what);
  console.log('FAIL: ' + what);
}
function ok(what) { console.log('ok: ' + what); }

// Trace events from the console, with waiters for the next one that matches.
const events = [];
const waiters = [];
function onTrace(ev) {
  ev.at = Date.now();
  events.push(ev);
  for (const w of waiters.slice()) {
    if (w.match(ev)) {
      waiters.splice(waiters.indexOf(w), 1);
      // A pending limit would keep node running after the last step.
      clearTimeout(w.timer);
      w.resolve(ev);
    }
  }
}
// Each wait's limit is what a quiet machine needs, times this: a slow or busy
// one (two cores running other tests) takes longer, and a wait on an event
// costs nothing once it comes.
const patience = Number(process.env.MV_WEB_PATIENCE || 3);
function waitFor(desc, match, limitMs, since = 0) {
  const ms = limitMs * patience;
  const seen = events.slice(since).find(match);
  if (seen) return Promise.resolve(seen);
  return new Promise((resolve, reject) => {
    const w = { match, resolve };
    waiters.push(w);
    w.timer = setTimeout(() => {
      if (waiters.includes(w)) {
        waiters.splice(waiters.indexOf(w), 1);
        reject(new Error('timed out after ' + ms / 1000 + ' s waiting for ' + desc));
      }
    }, ms);
  });
}
const isScreen = (name, visible) => (e) => e.event === 'screen' && e.name === name && e.visible === visible;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The page's own clock around each screenshot: taking one is a main-thread
// task of the page's, which the long-task figure leaves out.
const shotWindows = [];
async function shot(page, name) {
  const file = path.join(shots, name + '.png');
  const from = await page.evaluate(() => performance.now());
  await page.screenshot({ path: file });
  shotWindows.push([from, await page.evaluate(() => performance.now())]);
  console.log('screenshot: ' + file);
}

// Speed is measured and reported, never asserted: a busy machine is slower.
// Animation frames the page gets in ms of wall time, as frames a second.
async function frameRate(page, ms) {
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

async function main() {
  const server = await serve();
  const base = 'http://127.0.0.1:' + server.address().port + '/';
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'mv-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
      '--autoplay-policy=user-gesture-required', '--no-first-run', '--no-default-browser-check',
      '--window-size=' + viewport.width + ',' + viewport.height],
  });
  let bytes = 0;
  try {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    page.on('console', (m) => {
      const text = m.text();
      if (m.type() === 'error') fail('console error: ' + text);
      if (text.startsWith('{')) {
        try { onTrace(JSON.parse(text)); } catch { /* a log line that starts with a brace */ }
      } else if (m.type() !== 'log' || process.env.MV_WEB_VERBOSE) {
        console.log('console ' + m.type() + ': ' + text);
      }
      if (process.env.MV_WEB_VERBOSE && text.startsWith('{')) {
        console.log((Date.now() - started) + ' ms: ' + text.slice(0, 160));
      }
    });
    page.on('pageerror', (e) => fail('page error: ' + e.message));
    page.on('requestfailed', (r) => {
      const why = (r.failure() || {}).errorText;
      const text = 'request failed: ' + r.url() + ' ' + why + ' (page ' + page.url() + ', ' + (Date.now() - started) + ' ms)';
      // Chromium reports some finished fetches as aborted; the game's own checks show whether anything was missing.
      if (why === 'net::ERR_ABORTED') console.log('note: ' + text);
      else fail(text);
    });
    page.on('response', async (r) => {
      const len = Number(r.headers()['content-length'] || 0);
      bytes += len;
      if (r.status() >= 400) fail('HTTP ' + r.status() + ' for ' + r.url());
    });

    // 0. The game's own blitter into a 2D canvas shows the menu too.
    await page.goto(base + '?trace=1&seed=1&renderer=2d', { waitUntil: 'load' });
    await waitFor('the main menu (2D canvas)', isScreen('menu', true), 15000);
    await sleep(700);
    await shot(page, 'menu-2d');
    ok('main menu drawn into a 2D canvas');
    events.length = 0;
    bytes = 0;

    // 1. The menu, and how long it takes to come. Main-thread tasks over 50 ms
    // (Chromium's long tasks) are kept from the start, to weigh those after it.
    await page.evaluateOnNewDocument(() => {
      window.mvLongTasks = [];
      try {
        new PerformanceObserver((list) => {
          for (const e of list.getEntries()) window.mvLongTasks.push({ start: e.startTime, ms: e.duration });
        }).observe({ type: 'longtask', buffered: true });
      } catch { /* no long-task timing in this browser */ }
    });
    const t0 = Date.now();
    await page.goto(base + '?trace=1&seed=1', { waitUntil: 'load' });
    const menu = await waitFor('the main menu', isScreen('menu', true), 15000);
    const menuAtPage = await page.evaluate(() => performance.now());
    shotWindows.length = 0;  // those were on the page before, whose clock began anew
    figures.firstMenuMs = menu.at - t0;
    figures.downloadBytes = bytes;
    ok('main menu after ' + figures.firstMenuMs + ' ms, ' + (bytes / 1048576).toFixed(1) + ' MB downloaded');
    if (bytes > 12 * 1048576) fail('the page downloads more than 12 MB');
    await sleep(700);
    await shot(page, 'menu');

    // 2. Play, then level 1 from the stage selector.
    let since = events.length;
    const clicks = {};  // when the clicks below went in, after the first menu frame
    clicks.play = Date.now() - menu.at;
    await page.mouse.click(568, 258);
    // The first play asks for a difficulty: Return takes normal.
    const first = await waitFor('the stage selector or the difficulty',
      (e) => isScreen('stageSelector', true)(e) || (e.event === 'difficultyPanel' && e.visible), 5000, since);
    if (first.event === 'difficultyPanel') {
      await sleep(300);
      await page.keyboard.press('Enter');
      await waitFor('the stage selector', isScreen('stageSelector', true), 5000, since);
    }
    ok('stage selector open');
    await sleep(800);
    await shot(page, 'stage-selector');
    since = events.length;
    clicks.level1 = Date.now() - menu.at;
    await page.mouse.click(290, 240);
    await waitFor('level 1', (e) => e.event === 'changescreen' && e.level === 1, 5000, since);
    await waitFor('the play screen', isScreen('play', true), 5000, since);
    ok('level 1 started');

    // 3. Fire at the chain once it has rolled in.
    await waitFor('the chain rolling in', (e) => e.event === 'rollInEnded', 20000, since);
    since = events.length;
    await page.mouse.move(700, 200);
    await page.mouse.click(700, 200);
    await waitFor('a shot', (e) => e.event === 'shot', 3000, since);
    ok('fired a ball');
    figures.fps = await frameRate(page, 5000);
    ok('level 1 runs at ' + figures.fps.toFixed(1) + ' frames a second');
    // The wasm memory the page holds in play (it only grows).
    figures.wasmBytesInPlay = await page.evaluate(() => (window.Module && Module.HEAP8 ? Module.HEAP8.length : 0));
    ok('wasm memory in play: ' + (figures.wasmBytesInPlay / 1048576).toFixed(0) + ' MB');
    // The longest main-thread task from the first menu frame to here (the
    // stage selector, level 1 and play), screenshots aside: 0 when none passed 50 ms.
    const duringShot = (t) => shotWindows.some(([a, b]) => t.start < b && t.start + t.ms > a);
    const late = (await page.evaluate((since) => (window.mvLongTasks || []).filter((t) => t.start >= since), menuAtPage))
      .filter((t) => !duringShot(t));
    figures.longestTaskAfterMenuMs = Math.round(late.reduce((m, t) => Math.max(m, t.ms), 0));
    figures.longTasksAfterMenu = late.length;
    ok('main-thread tasks over 50 ms after the first menu frame: ' + late.length +
       (late.length ? ', the longest ' + figures.longestTaskAfterMenuMs + ' ms' : '') +
       late.map((t) => ' (' + Math.round(t.ms) + ' ms at +' + Math.round(t.start - menuAtPage) + ' ms)').join('') +
       '; the clicks: play at +' + clicks.play + ' ms, level 1 at +' + clicks.level1 + ' ms');
    // One more shot, caught in the air.
    await page.mouse.click(420, 470);
    await sleep(150);
    await shot(page, 'level-1');

    // 4. The bot wins level 1; the result window shows and the store is saved.
    since = events.length;
    await page.goto(base + '?trace=1&seed=1&level=1&autoplay=1', { waitUntil: 'load' });
    await waitFor('the result window', (e) => e.event === 'window' && e.mode === 'stageComplete', 150000, since);
    ok('the bot won level 1');
    await waitFor('the progress flush', (e) => e.event === 'flush' && e.levelClearedNum === 1, 5000, since);
    await waitFor('the store copy into IndexedDB', (e) => e.event === 'storeSynced', 5000, since);
    await sleep(1500);
    await shot(page, 'result');
    // The page's own replay of that win, read out of its files, for a
    // desktop build to play (MV_WEB_REPLAY_OUT names where it goes).
    const pageReplay = await page.evaluate(() => {
      try { return window.Module.FS.readFile('/store/replays/level-01.replay', { encoding: 'utf8' }); } catch (e) { return ''; }
    });
    if (!pageReplay.startsWith('marble-vortex replay')) fail('the page saved no replay of level 1');
    else {
      ok('the page saved its replay of level 1');
      fs.writeFileSync(process.env.MV_WEB_REPLAY_OUT || path.join(shots, 'page-level-01.replay'), pageReplay);
    }

    // 4b. A replay recorded by the desktop build plays in the page to its score.
    const desktop = process.env.MV_WEB_REPLAY_IN;
    if (desktop) {
      fs.copyFileSync(desktop, path.join(dir, 'desktop.replay'));
      const claim = Number((fs.readFileSync(desktop, 'utf8').match(/^score (\d+)$/m) || [])[1]);
      since = events.length;
      await page.goto(base + '?trace=1&replay=desktop.replay', { waitUntil: 'load' });
      const end = await waitFor('the desktop replay ends', (e) => e.event === 'replayEnded', 150000, since);
      if (!end.matched || end.score !== claim) fail('the desktop replay plays to ' + end.score + ' in the page, not ' + claim);
      else ok('the desktop replay plays in the page to its score ' + claim);
      fs.writeFileSync(path.join(shots, 'desktop-replay-in-page.jsonl'),
        events.slice(since).map((e) => JSON.stringify(e)).join('\n') + '\n');
    }

    // 5. A reload finds level 2 open.
    since = events.length;
    await page.goto(base + '?trace=1&seed=1', { waitUntil: 'load' });
    const store = await waitFor('the store read', (e) => e.event === 'store', 15000, since);
    if (store.levelClearedNum !== 1) fail('after the reload levelClearedNum is ' + store.levelClearedNum + ', not 1');
    else ok('progress survived the reload');
    await waitFor('the main menu', isScreen('menu', true), 15000, since);
    await sleep(700);
    // A finger this time.
    await page.touchscreen.tap(568, 258);
    await waitFor('the stage selector (by touch)', isScreen('stageSelector', true), 5000, since);
    await sleep(800);
    await shot(page, 'stage-selector-after-reload');
    since = events.length;
    await page.mouse.click(Number(process.env.MV_LEVEL2_X || 568), 240);
    const change = await waitFor('level 2', (e) => e.event === 'changescreen', 5000, since);
    if (change.level !== 2) fail('the second thumbnail started level ' + change.level);
    else ok('level 2 is open and starts');

    // 6. A fixed day's challenge: the level and seed the desktop build plays
    // for that date (tests/core/DailyChallengeTest.cpp pins the same pair).
    since = events.length;
    await page.goto(base + '?trace=1&daily=2026-12-25', { waitUntil: 'load' });
    const daily = await waitFor('the daily level', (e) => e.event === 'level' && e.daily, 15000, since);
    if (daily.daily !== '2026-12-25' || daily.level !== 11 || daily.seed !== 5147666892353766)
      fail('the daily challenge of 2026-12-25 is level ' + daily.level + ' seed ' + daily.seed + ', not 11 and 5147666892353766');
    else ok('the daily challenge of 2026-12-25 is level 11, seed 5147666892353766, as on the desktop');
  } catch (e) {
    fail(e.message);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  // The whole trace, for a look at what happened.
  fs.writeFileSync(path.join(shots, 'trace.jsonl'), events.map((e) => JSON.stringify(e)).join('\n') + '\n');
  console.log('figures: ' + JSON.stringify(figures));
  if (failures.length) {
    console.log('web-test: 0 passed, 1 failed (' + failures.length + ' problems)');
    process.exit(1);
  }
  console.log('web-test: 1 passed, 0 failed');
}

main();
