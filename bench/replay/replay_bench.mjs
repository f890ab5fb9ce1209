// Measures recording and replaying (not a test): what --record costs a 10-vehicle run, the
// recording's bytes per vessel-minute, the load time of a 10-vehicle, 10-minute recording's page
// in headless Chromium, and the frames per second of pages of 100 and 1000 vehicles.
//
//   node replay_bench.mjs SIM WORK [REPEATS]
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { launch, loadPuppeteer, openPage } from '../../tests/browser/browser.mjs';
import { writeFleet } from './fleet.mjs';

const [sim, work, repeatsText] = process.argv.slice(2);
const repeats = Number(repeatsText || 5);
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });
const root = join(work, 'root');
execFileSync(sim, ['init', root]);

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

// N rovers driving circles for `seconds`: the arguments of their run.
function fleet(name, n, seconds) {
  const { scenario, script } = writeFleet(work, name, n, seconds);
  return [scenario, '--script', script, '--root', root];
}

function timeRun(args) {
  const t0 = process.hrtime.bigint();
  execFileSync(sim, ['run', ...args], { stdio: ['ignore', 'ignore', 'inherit'], maxBuffer: 1 << 30 });
  return Number(process.hrtime.bigint() - t0) / 1e9;
}

const results = {};
// 1. The cost of --record on ten vehicles driving for ten minutes.
const ten = fleet('ten', 10, 600);
const plain = [], recorded = [];
for (let i = 0; i < repeats; i++) {
  plain.push(timeRun(ten));
  recorded.push(timeRun([...ten, '--record', join(work, 'ten.kxr')]));
}
results.runPlain = median(plain);
results.runRecorded = median(recorded);
results.recordCost = results.runRecorded / results.runPlain - 1;
const bytes = statSync(join(work, 'ten.kxr')).size;
results.recordingBytes = bytes;
results.bytesPerVesselMinute = bytes / (10 * 10);
execFileSync(sim, ['view', join(work, 'ten.kxr'), '-o', join(work, 'ten.html')]);
results.pageBytes = statSync(join(work, 'ten.html')).size;

// 2. Pages of 100 and 1000 vehicles, 10 s each.
for (const n of [100, 1000]) {
  const args = fleet(`fleet${n}`, n, 10);
  timeRun([...args, '--record', join(work, `fleet${n}.kxr`)]);
  execFileSync(sim, ['view', join(work, `fleet${n}.kxr`), '-o', join(work, `fleet${n}.html`)]);
}

const puppeteer = await loadPuppeteer();
const loads = [];
for (let i = 0; i < Math.max(3, Math.min(repeats, 5)); i++) {
  const browser = await launch(puppeteer);
  const { page } = await openPage(browser, join(work, 'ten.html'));
  loads.push(await page.evaluate(() => performance.now()));  // navigation start to ready
  await browser.close();
}
results.loadMillis = median(loads);

for (const n of [100, 1000]) {
  const browser = await launch(puppeteer);
  const { page } = await openPage(browser, join(work, `fleet${n}.html`));
  await page.evaluate((d) => { window.kestrex.seek(5); window.kestrex.view(30, 40, d); }, n === 100 ? 160 : 420);
  await page.evaluate(() => window.kestrex.measure(3));  // warm up
  const rates = [];
  for (let i = 0; i < 3; i++) rates.push(await page.evaluate((frames) => window.kestrex.measure(frames), n === 100 ? 20 : 5));
  results[`fps${n}`] = median(rates);
  // While playing, as the browser paces its frames (at most the display's rate).
  results[`paced${n}`] = await page.evaluate(() => new Promise((resolve) => {
    window.kestrex.seek(1);
    window.kestrex.play();
    let frames = 0;
    const begin = performance.now();
    const tick = () => { frames++; if (performance.now() - begin < 3000) requestAnimationFrame(tick); else resolve(frames / ((performance.now() - begin) / 1000)); };
    requestAnimationFrame(tick);
  }));
  await browser.close();
}

console.log(JSON.stringify(results, null, 2));
console.log(`--record on 10 rovers for 10 min: ${results.runPlain.toFixed(3)} s plain, ${results.runRecorded.toFixed(3)} s recorded (${(100 * results.recordCost).toFixed(1)}% more)`);
console.log(`recording: ${(bytes / 1e6).toFixed(2)} MB, ${(results.bytesPerVesselMinute / 1e3).toFixed(0)} KB per vessel-minute; page ${(results.pageBytes / 1e6).toFixed(2)} MB`);
console.log(`page load (10 rovers, 10 min): ${results.loadMillis.toFixed(0)} ms`);
console.log(`frames per second: 100 rovers ${results.fps100.toFixed(1)} (paced ${results.paced100.toFixed(1)}), 1000 rovers ${results.fps1000.toFixed(1)} (paced ${results.paced1000.toFixed(1)})`);
