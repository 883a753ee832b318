// The page as the score server serves it (marble-vortex-server --web DIR):
// the bot wins level 1 under a name, the run goes to the same origin, and the
// World tab then shows it; a day's challenge and its board follow. Shots of
// each go to SHOTS.
//
// node web/boards-demo.mjs URL SHOTS [WxH]
import fs from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const base = process.argv[2];
const shots = path.resolve(process.argv[3] || 'shots');
const [w, h] = (process.argv[4] || '1136x640').split('x').map(Number);
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
fs.mkdirSync(shots, { recursive: true });

const events = [];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function waitFor(what, test, ms, since = 0) {
  const end = Date.now() + ms;
  for (;;) {
    const e = events.slice(since).find(test);
    if (e) return e;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(50);
  }
}

const browser = await puppeteer.launch({
  executablePath: chromium, headless: true,
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--window-size=' + w + ',' + h],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: w, height: h });
  page.on('console', (m) => {
    const t = m.text();
    if (t.startsWith('{')) { try { events.push(JSON.parse(t)); } catch { /* not a trace line */ } }
  });
  await page.goto(base + '/?trace=1&seed=1&level=1&autoplay=1&player=Pagey', { waitUntil: 'load' });
  await waitFor('the win', (e) => e.event === 'won', 180000);
  await waitFor('the run sent', (e) => e.event === 'runSent', 10000);
  console.log('ok: the page won level 1 and sent its run');
  // The server verifies the run; then the page's World tab lists it.
  const board = base + '/api/v1/boards/level/1/normal?player=Pagey';
  for (let i = 0; ; i++) {
    const b = await (await fetch(board)).json();
    if (b.you) { console.log('ok: on the board at rank ' + b.you.rank + ' with ' + b.you.score); break; }
    if (i > 240) throw new Error('the run never reached the board');
    await sleep(500);
  }
  let since = events.length;
  await page.goto(base + '/?trace=1', { waitUntil: 'load' });
  await waitFor('the menu', (e) => e.event === 'screen' && e.name === 'menu' && e.visible, 30000, since);
  await sleep(500);
  // The scores button, then the World tab (the panel is laid out in a 640-high frame, centred).
  // The small screen's panels are drawn larger, to fill it.
  const k = h < 480 ? 0.7 * h / 320 : h / 640;
  await page.mouse.click(w / 2, h / 2 + 110 * h / 768);
  await sleep(400);
  await page.mouse.click(w / 2 + 195 * k, h / 2 - 172 * k);
  const shown = await waitFor('the world board', (e) => e.event === 'worldBoard', 15000, since);
  console.log('ok: the World tab shows ' + shown.rows + ' runs, own rank ' + shown.rank);
  await sleep(500);
  await page.screenshot({ path: path.join(shots, `page-world-${w}x${h}.png`) });
  // Today's challenge from the menu.
  since = events.length;
  await page.keyboard.press('Escape');
  await sleep(300);
  await page.mouse.click(w / 2, h / 2 + 220 * h / 768);
  const daily = await waitFor('the daily board', (e) => e.event === 'worldBoard' && e.kind === 'daily', 15000, since);
  console.log('ok: the daily board of level ' + daily.level + ' shows ' + daily.rows + ' runs');
  await sleep(500);
  await page.screenshot({ path: path.join(shots, `page-daily-${w}x${h}.png`) });
} finally {
  await browser.close();
}
