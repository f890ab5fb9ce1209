// Measures how the replay page meets a big run (not a test): a page of 1000 rovers driving for
// 60 s opened in headless Chromium, from navigation to the first frame with every vessel in it
// and to the whole recording read, the longest task that held the page meanwhile, and its
// memory; then the page's own work per frame (everything but the renderer's) for 100 and 1000
// rovers, and how close 1x play of 100 rovers keeps to real time.
//
//   node big_page_bench.mjs SIM WORK [SECONDS]
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { launch, loadPuppeteer } from '../../tests/browser/browser.mjs';
import { writeFleet } from './fleet.mjs';
import { pathToFileURL } from 'node:url';

const [sim, work, secondsText] = process.argv.slice(2);
const seconds = Number(secondsText || 60);
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });
const root = join(work, 'root');
execFileSync(sim, ['init', root]);

// N rovers driving circles for `length` seconds, recorded and made into a page.
function fleet(name, n, length) {
  const { scenario, script } = writeFleet(work, name, n, length);
  const kxr = join(work, `${name}.kxr`), html = join(work, `${name}.html`);
  execFileSync(sim, ['run', scenario, '--script', script, '--root', root,
    '--record', kxr], { stdio: ['ignore', 'ignore', 'inherit'] });
  execFileSync(sim, ['view', kxr, '-o', html]);
  return { html, bytes: statSync(kxr).size };
}

const puppeteer = await loadPuppeteer();
const results = {};

// Opens a page and waits for its first frame with every vessel; the longest task and the
// frames the page drew while loading come from the page itself.
async function openBig(file) {
  const browser = await launch(puppeteer);
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    window.benchTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.benchTasks.push([e.startTime, e.duration]);
    }).observe({ type: 'longtask', buffered: true });
  });
  await page.goto(pathToFileURL(file).href, { waitUntil: 'load', timeout: 0 });
  // Shown: the first frame, every vessel in it; ready: the whole recording read.
  await page.waitForFunction(() => document.body.dataset.shown === 'true' &&
    window.kestrex.drawnVessels() === window.kestrex.replay.vessels.length, { timeout: 0, polling: 20 });
  // The moment the page marked its first frame (the poll above may come later, between tasks).
  const figures = await page.evaluate(() => ({ shown: performance.getEntriesByName('kestrex-shown')[0].startTime,
    lodVessels: window.kestrex.lodVessels() }));
  let heapPeak = 0;
  while (!(await page.evaluate(() => document.body.dataset.ready === 'true'))) {
    heapPeak = Math.max(heapPeak, (await page.metrics()).JSHeapUsedSize);
    await new Promise((r) => setTimeout(r, 100));
  }
  // The browser's own parse of the page is one long task before the script runs; after it, the
  // page's tasks while it reads.
  Object.assign(figures, await page.evaluate(() => {
    const start = performance.getEntriesByName('kestrex-start')[0].startTime;
    const before = window.benchTasks.filter(([at]) => at < start).map(([, d]) => d);
    const after = window.benchTasks.filter(([at]) => at >= start).map(([, d]) => d);
    return { ready: performance.now(), scriptStart: start, parse: Math.max(0, ...before), longest: Math.max(0, ...after) };
  }));
  figures.heapPeak = heapPeak;
  // What the page keeps: its heap after a collection.
  const cdp = await page.target().createCDPSession();
  await cdp.send('HeapProfiler.collectGarbage');
  const metrics = await page.metrics();
  figures.heap = metrics.JSHeapUsedSize;
  // The typed arrays' storage, which V8 keeps beside its heap: the series of every vessel.
  figures.external = await page.evaluate(() => {
    let bytes = 0;
    for (const v of window.kestrex.replay.vessels) {
      if (!v) continue;
      for (const s of [v.position, v.attitude, v.airspeed, v.mass, ...v.animations]) bytes += s.steps.byteLength + s.values.byteLength;
    }
    return bytes;
  });
  return { browser, page, figures };
}

// The page's own work for a frame: draw() less the renderer's time, over `frames` frames.
async function ownWork(page, frames) {
  return page.evaluate((frames) => {
    const k = window.kestrex;
    const scene = k.scene;
    const render = scene.render.bind(scene);
    let rendering = 0;
    scene.render = () => { const t = performance.now(); render(); rendering += performance.now() - t; };
    k.seek(5);
    const begin = performance.now();
    for (let i = 0; i < frames; i++) { k.player.seekStep(k.player.step + 1); k.player.draw(); }
    const total = performance.now() - begin;
    scene.render = render;
    return { own: (total - rendering) / frames, render: rendering / frames };
  }, frames);
}

const big = fleet('fleet1000', 1000, seconds);
results.recordingMB = big.bytes / 1e6;
{
  const { browser, page, figures } = await openBig(big.html);
  Object.assign(results, { scriptStartMillis: figures.scriptStart, pageParseTaskMillis: figures.parse,
    shownMillis: figures.shown, readMillis: figures.ready, longestTaskMillis: figures.longest,
    heapMB: figures.heap / 1e6, heapPeakMB: Math.max(figures.heap, figures.heapPeak) / 1e6,
    externalMB: figures.external / 1e6, lodVessels1000: figures.lodVessels });
  const w = await ownWork(page, 10);
  results.ownMillis1000 = w.own;
  results.renderMillis1000 = w.render;
  await browser.close();
}
const hundred = fleet('fleet100', 100, 20);
{
  const { browser, page } = await openBig(hundred.html);
  const w = await ownWork(page, 30);
  results.ownMillis100 = w.own;
  results.renderMillis100 = w.render;
  // 1x play: simulated seconds over wall seconds, both read at frames (the rAF time the player
  // itself goes by), from a second into playing for four seconds.
  results.realTime100 = await page.evaluate(() => new Promise((resolve) => {
    const k = window.kestrex;
    k.seek(1);
    k.setSpeed(1);
    k.play();
    const samples = [];
    const tick = (now) => {
      samples.push([now, k.time()]);
      if (now - samples[0][0] < 5000) { requestAnimationFrame(tick); return; }
      const from = samples.find(([t]) => t - samples[0][0] >= 1000), to = samples[samples.length - 1];
      resolve((to[1] - from[1]) / ((to[0] - from[0]) / 1000));
    };
    requestAnimationFrame(tick);
  }));
  await browser.close();
}

console.log(JSON.stringify(results, null, 2));
console.log(`1000 rovers, ${seconds} s (${results.recordingMB.toFixed(0)} MB): first frame with every vessel after ${(results.shownMillis / 1000).toFixed(2)} s, ` +
  `all read after ${(results.readMillis / 1000).toFixed(2)} s; the script began after ${(results.scriptStartMillis / 1000).toFixed(2)} s ` +
  `(the browser's parse of the page a task of ${results.pageParseTaskMillis.toFixed(0)} ms), its longest task then ${results.longestTaskMillis.toFixed(0)} ms; JavaScript heap ` +
  `${results.heapMB.toFixed(0)} MB (peak ${results.heapPeakMB.toFixed(0)} MB) and ${results.externalMB.toFixed(0)} MB of series beside it`);
console.log(`page's own work per frame: 100 rovers ${results.ownMillis100.toFixed(2)} ms, 1000 rovers ${results.ownMillis1000.toFixed(2)} ms ` +
  `(renderer ${results.renderMillis100.toFixed(1)} and ${results.renderMillis1000.toFixed(1)} ms)`);
console.log(`1x play of 100 rovers: ${results.realTime100.toFixed(3)} of real time`);
