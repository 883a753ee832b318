// Plays the browser build in Debian's headless chromium through the DevTools
// protocol: menu, stage selector, level 1 with a shot, the bot's win of level
// 1, and a reload that must find level 2 open. Any console error fails it.
//
// node web/test.mjs DIR [SHOTS]: DIR holds the page (build-web/), SHOTS gets
// the screenshots (default DIR/shots). Prints the figures it measured.
import fs from 'node:fs';
import path from 'node:path';
import { serve, launch, viewport, sleep, isScreen, Trace, watchLongTasks, pageTime, longTasksSince,
  wasmBytes, menuToFirstShot, frameRate } from './page.mjs';

const dir = path.resolve(process.argv[2] || 'build-web');
const shots = path.resolve(process.argv[3] || path.join(dir, 'shots'));
fs.mkdirSync(shots, { recursive: true });

const failures = [];
const started = Date.now();
const figures = {};
function fail(what) {
  failures.push(what);
  console.log('FAIL: ' + what);
}
function ok(what) { console.log('ok: ' + what); }

const trace = new Trace();
const events = trace.events;
const waitFor = trace.waitFor.bind(trace);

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
async function main() {
  const server = await serve(dir);
  const base = 'http://127.0.0.1:' + server.address().port + '/';
  const chromium = await launch();
  try {
    const page = await chromium.browser.newPage();
    await page.setViewport(viewport);
    page.on('console', (m) => {
      const text = m.text();
      if (m.type() === 'error') fail('console error: ' + text);
      if (!trace.take(text) && (m.type() !== 'log' || process.env.MV_WEB_VERBOSE)) {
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
    page.on('response', (r) => {
      if (r.status() >= 400) fail('HTTP ' + r.status() + ' for ' + r.url());
    });

    // 0. The game's own blitter into a 2D canvas shows the menu too.
    await page.goto(base + '?trace=1&seed=1&renderer=2d', { waitUntil: 'load' });
    await waitFor('the main menu (2D canvas)', isScreen('menu', true), 15000);
    await sleep(700);
    await shot(page, 'menu-2d');
    ok('main menu drawn into a 2D canvas');
    events.length = 0;

    // 1. The menu, and how long it takes to come. Main-thread tasks over 50 ms
    // are kept from the start, to weigh those after it.
    await watchLongTasks(page);
    server.sent = 0;
    const t0 = Date.now();
    await page.goto(base + '?trace=1&seed=1', { waitUntil: 'load' });
    const menu = await waitFor('the main menu', isScreen('menu', true), 15000);
    const menuAtPage = await pageTime(page, menu);
    shotWindows.length = 0;  // those were on the page before, whose clock began anew
    figures.firstMenuMs = menu.at - t0;
    const bytes = server.sent;
    figures.downloadBytes = bytes;
    ok('main menu after ' + figures.firstMenuMs + ' ms, ' + (bytes / 1048576).toFixed(1) + ' MB downloaded');
    if (bytes > 12 * 1048576) fail('the page downloads more than 12 MB');

    // 2-3. Play, level 1 from the stage selector, and a shot at the chain once it has rolled in.
    const clicks = await menuToFirstShot(page, trace, menu, async (at) => {
      if (at === 'stageSelector') ok('stage selector open');
      await sleep(at === 'menu' ? 700 : 800);
      await shot(page, at === 'menu' ? 'menu' : 'stage-selector');
    });
    ok('level 1 started, and fired a ball');
    let since;
    figures.fps = await frameRate(page, 5000);
    ok('level 1 runs at ' + figures.fps.toFixed(1) + ' frames a second');
    // The wasm memory the page holds in play (it only grows).
    figures.wasmBytesInPlay = await wasmBytes(page);
    ok('wasm memory in play: ' + (figures.wasmBytesInPlay / 1048576).toFixed(0) + ' MB');
    // The longest main-thread task from the first menu frame to here (the
    // stage selector, level 1 and play), screenshots aside: 0 when none passed 50 ms.
    const duringShot = (t) => shotWindows.some(([a, b]) => t.start < b && t.start + t.ms > a);
    const late = (await longTasksSince(page, menuAtPage)).filter((t) => !duringShot(t));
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
    await chromium.close();
    server.close();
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
