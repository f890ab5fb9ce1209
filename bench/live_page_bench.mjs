// Key press to effect as a person sees it: in headless Chromium, on the live page of
// kestrex-sim serve, the time from a key press (A, the hatch and airlock) until the page shows
// its text on the debug line, drawn. A benchmark, run by hand:
//
//   node bench/live_page_bench.mjs build/bin/kestrex-sim [PRESSES]
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, loadPuppeteer, openPage } from '../tests/browser/browser.mjs';

const [sim, count = '40'] = process.argv.slice(2);
const here = new URL('.', import.meta.url).pathname;
const work = mkdtempSync(join(tmpdir(), 'kestrex-live-page-bench-'));
execFileSync(sim, ['init', join(work, 'root')], { stdio: 'ignore' });
const child = spawn(sim, ['serve', join(here, '..', 'examples', 'demo.scn'), '--root', join(work, 'root'), '--port', '0'],
  { stdio: ['ignore', 'ignore', 'pipe'] });
let err = '';
child.stderr.on('data', (d) => { err += d; });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let url = null;
while (!(url = (/ live at (http:\S+\/)/.exec(err) || [])[1])) await sleep(20);

const browser = await launch(await loadPuppeteer());
try {
  const { page } = await openPage(browser, url);
  await page.waitForFunction(() => window.kestrex.live.status());
  await page.focus('#view');
  // What one frame of this browser costs the page (headless Chromium draws in software).
  const frameMs = await page.evaluate(async () => {
    const t0 = performance.now();
    let n = 0;
    await new Promise((r) => { const f = () => { n++; if (performance.now() - t0 < 2000) requestAnimationFrame(f); else r(); }; requestAnimationFrame(f); });
    return (performance.now() - t0) / n;
  });
  const times = [];
  for (let i = 0; i < Number(count); i++) {
    await sleep(Math.random() * 25);
    const wanted = i % 2 === 0 ? 'Airlock is now open' : 'Airlock is now closed';
    // The page notes when the debug line first holds the text, in the frame that draws it
    // (its own drawing runs first in each frame); the press is timed in the page too.
    await page.evaluate((wanted) => {
      window.benchShown = new Promise((resolve) => {
        const line = document.getElementById('debug-line');
        const watch = () => (line.textContent === wanted ? resolve(performance.now()) : requestAnimationFrame(watch));
        requestAnimationFrame(watch);
      });
      window.benchPressed = null;
      document.addEventListener('keydown', () => { window.benchPressed = performance.now(); }, { once: true, capture: true });
    }, wanted);
    await page.keyboard.press('KeyA');
    times.push(await page.evaluate(async () => (await window.benchShown) - window.benchPressed));
  }
  times.sort((a, b) => a - b);
  const mean = times.reduce((a, b) => a + b, 0) / times.length;
  console.log(`key to drawn effect over ${times.length} presses: mean ${mean.toFixed(1)} ms, median ${times[times.length >> 1].toFixed(1)} ms, ` +
    `95th percentile ${times[Math.floor(times.length * 0.95)].toFixed(1)} ms, max ${times[times.length - 1].toFixed(1)} ms ` +
    `(step 20 ms; a frame of this browser ${frameMs.toFixed(1)} ms)`);
} finally {
  await browser.close();
  child.kill('SIGINT');
  rmSync(work, { recursive: true, force: true });
}
