// The page's figures for ./scripts/bench: opens the built page in Debian's
// headless chromium a few times, each load in a fresh browser context (no
// cache, no saved progress), and plays it as the browser test does: the
// menu, Play, level 1, a shot, a few seconds of play. Writes JSON: the
// download (body bytes of every response of a load), the first menu frame
// (from the page's request), the longest main-thread task after that frame,
// the wasm memory in play, each the median over the loads, with every load's
// own figures beside (its responses by path, its long tasks and its clicks,
// in ms after the menu's trace line).
//
// node web/bench.mjs DIR OUT.json [LOADS]: DIR holds the page (build-web/).
import fs from 'node:fs';
import path from 'node:path';
import { serve, launch, viewport, sleep, isScreen, Trace, watchLongTasks, pageTime, longTasksSince,
  wasmBytes, menuToFirstShot, frameRate } from './page.mjs';

const dir = path.resolve(process.argv[2] || 'build-web');
const out = process.argv[3];
const loads = Math.max(1, Number(process.argv[4] || 3));
if (!out) {
  console.error('usage: node web/bench.mjs DIR OUT.json [LOADS]');
  process.exit(2);
}

function median(v) {
  const s = [...v].sort((a, b) => a - b);
  const n = s.length;
  return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

// One load of the page in a context of its own; to level 1 in play when `play`.
async function load(browser, server, base, play) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.setViewport(viewport);
    const trace = new Trace();
    const problems = [];
    page.on('console', (m) => {
      if (!trace.take(m.text()) && m.type() === 'error') problems.push(m.text());
    });
    page.on('pageerror', (e) => problems.push(e.message));
    await watchLongTasks(page);
    server.sent = 0;
    server.sentBy = {};
    const t0 = Date.now();
    await page.goto(base + '?trace=1&seed=1', { waitUntil: 'load' });
    const menu = await trace.waitFor('the main menu', isScreen('menu', true), 15000);
    const fig = { firstMenuMs: menu.at - t0 };
    if (!play) return fig;
    const menuAtPage = await pageTime(page, menu);
    // A player's pauses before each click; the waits are not what is measured.
    fig.clicksAfterMenuMs = await menuToFirstShot(page, trace, menu, () => sleep(700));
    fig.fps = await frameRate(page, 3000);
    fig.wasmBytesInPlay = await wasmBytes(page);
    fig.downloadBytes = server.sent;
    fig.responses = server.sentBy;
    const late = await longTasksSince(page, menuAtPage);
    fig.longTasksAfterMenu = late.map((t) => ({ atMs: Math.round(t.start - menuAtPage), ms: Math.round(t.ms) }));
    fig.longestTaskAfterMenuMs = late.reduce((m, t) => Math.max(m, Math.round(t.ms)), 0);
    if (problems.length) fig.problems = problems;
    return fig;
  } finally {
    await context.close();
  }
}

async function main() {
  if (!fs.existsSync(path.join(dir, 'marble-vortex.wasm'))) {
    console.error('web/bench.mjs: ' + dir + ' holds no page (./scripts/web builds it)');
    process.exit(1);
  }
  const server = await serve(dir);
  const base = 'http://127.0.0.1:' + server.address().port + '/';
  const chromium = await launch();
  const runs = [];
  try {
    // A first load to the menu, not counted: the browser's own start (its
    // GPU process, SwiftShader) is not the page's.
    await load(chromium.browser, server, base, false);
    for (let i = 0; i < loads; ++i) {
      const fig = await load(chromium.browser, server, base, true);
      console.error('load ' + (i + 1) + ': menu after ' + fig.firstMenuMs + ' ms, longest task after it ' +
        fig.longestTaskAfterMenuMs + ' ms, ' + (fig.downloadBytes / 1048576).toFixed(1) + ' MB, wasm ' +
        (fig.wasmBytesInPlay / 1048576).toFixed(0) + ' MB');
      runs.push(fig);
    }
  } finally {
    await chromium.close();
    server.close();
  }
  const of = (k) => runs.map((r) => r[k]);
  const figures = {
    loads: runs.length,
    renderer: 'webgl',
    downloadBytes: median(of('downloadBytes')),
    firstMenuMs: median(of('firstMenuMs')),
    longestTaskAfterMenuMs: median(of('longestTaskAfterMenuMs')),
    wasmBytesInPlay: median(of('wasmBytesInPlay')),
    fps: median(of('fps')),
    runs,
  };
  fs.writeFileSync(out, JSON.stringify(figures, null, 2) + '\n');
}

main().catch((e) => {
  console.error('web/bench.mjs: ' + e.message);
  process.exit(1);
});
