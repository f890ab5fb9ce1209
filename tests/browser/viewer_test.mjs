// The replay page as a person meets it, in headless Chromium, on the demo's page (prepared by
// prepare.mjs) unless said otherwise:
//
//   node viewer_test.mjs CHECK WORK SIM SCRIPT
//
//   help      ? opens a list of every key and mouse action, the vehicle's keys by name;
//             Escape and the ? button close and open it
//   hud       speed, heading, a compass that turns with the camera and a scale bar; the chase
//             camera behind the vessel; the zoom kept through follow, chase and free
//   narrow    at 390 and 640 px the panel starts closed, the timeline fits and its scrubber
//             is wide; the panel opens above the timeline
//   events    the script's inputs among the events, before what they set off; filters by kind
//             and vessel; a state line opens as a table; marks over the whole run that seek
//   address   #t= opens at its moment, seeks when it changes and follows the moment shown
//   play      play starts at the moment shown, also right after the page was busy
//   nowebgl   without WebGL the page says so, and the events, panel and timeline work
//   quiet     no warning of the page's own at load; the shadows reach as far as the view
//   loading   a recording of many slices: progress shown, the first frame before the rest is
//             read, the page drawing frames meanwhile, and everything there at the end
//
// Screenshots go to WORK/viewer. Exit status 0 passed, 1 failed, 77 skipped.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch, loadPuppeteer, openPage } from './browser.mjs';

const [check, work, sim, scriptFile] = process.argv.slice(2);
// A cross-built kestrex-sim runs under the emulator that KESTREX_EMULATOR names, when it is set.
const emulator = process.env.KESTREX_EMULATOR;
const runSim = (args) => execFileSync(emulator || sim, emulator ? [sim, ...args] : args, { stdio: 'ignore' });
const shots = join(work, 'viewer');
mkdirSync(shots, { recursive: true });
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
const near = (a, b, tolerance) => Math.abs(a - b) <= tolerance;

// The page's own warnings, not the software renderer's notes about itself.
const BROWSER_NOTES = /software WebGL|GPU stall|GL Driver Message|swiftshader/i;

async function withPage(f, { file = 'page.html', width = 1280, height = 800, args = [], hash = '' } = {}) {
  const puppeteer = await loadPuppeteer();
  const browser = await launch(puppeteer, { width, height, args });
  try {
    const log = { requests: [], errors: [], warnings: [] };
    const { page } = await openPage(browser, join(work, file), log, hash);
    await f(page, log);
    expect(log.errors.length === 0, `the page logged errors: ${log.errors.join(' | ')}`);
  } finally {
    await browser.close();
  }
}

const shot = (page, name) => page.screenshot({ path: join(shots, name) });
const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
const visible = (page, selector) => page.$eval(selector, (e) => {
  const r = e.getBoundingClientRect(), s = getComputedStyle(e);
  return !e.closest('[hidden]') && s.display !== 'none' && s.visibility !== 'hidden' && r.width > 0 && r.height > 0;
});

// The demo script's inputs as the event list shows them: "0.500 input key K".
function scriptInputs() {
  const inputs = [];
  for (const raw of readFileSync(scriptFile, 'utf8').split('\n')) {
    const words = raw.replace(/#.*/, '').trim().split(/\s+/);
    if (!['key', 'throttle', 'yaw', 'focus'].includes(words[1])) continue;
    inputs.push(`${Number(words[0]).toFixed(3)} input ${words.slice(1).join(' ')}`);
  }
  return inputs;
}

const checks = {
  async help() {
    await withPage(async (page) => {
      expect(!(await visible(page, '#help')), 'the help shows at open');
      await page.click('#view');
      await page.keyboard.type('?');
      expect(await visible(page, '#help'), '? does not open the help');
      await shot(page, 'help.png');
      const rows = await page.$$eval('#help tr', (trs) => trs.map((tr) => [tr.querySelector('kbd').textContent, tr.querySelector('td').textContent]));
      const says = (key, what) => rows.some(([k, w]) => k === key && (what === undefined || w === what));
      for (const [key, what] of [['K', 'engine start'], ['W', 'fire laser'], ['7', 'turret one way'], ['5', 'gun up'],
        ['A', 'hatch and airlock'], ['E', 'EVA'], ['Esc', 'eject'], ['Space', 'play or pause'], ['?', 'this help']]) {
        expect(says(key, what), `the help has no "${key} ${what}" among ${JSON.stringify(rows)}`);
      }
      for (const action of ['Drag', 'Wheel, pinch', 'Click a vessel', 'Click an event', 'Click a mark on the timeline', 'F', '← →']) {
        expect(says(action), `the help does not say what "${action}" does`);
      }
      await page.keyboard.press('Escape');
      expect(!(await visible(page, '#help')), 'Escape does not close the help');
      await page.click('#help-button');
      expect(await visible(page, '#help'), 'the ? button does not open the help');
      await page.click('.help-close');
      expect(!(await visible(page, '#help')), 'the help\'s × does not close it');
    });
  },

  async hud() {
    await withPage(async (page) => {
      // At open: the rover at rest, heading north, the camera behind it on the right.
      await shot(page, 'hud-open.png');
      expect(await visible(page, '#hud'), 'no heads-up display at open');
      for (const t of [5, 9]) {
        const shown = await page.evaluate((t) => {
          window.kestrex.seek(t);
          const s = window.kestrex.vesselState('Rover1');
          return { speed: document.querySelector('.hud-speed').textContent, heading: document.querySelector('.hud-heading').textContent, s };
        }, t);
        expect(shown.speed === `${shown.s.airspeed.toFixed(1)} m/s · ${(shown.s.airspeed * 3.6).toFixed(0)} km/h`, `${t} s: the display's speed is "${shown.speed}", the rover's ${shown.s.airspeed}`);
        expect(shown.heading === `heading ${Math.round(shown.s.heading) % 360}°`, `${t} s: the display's heading is "${shown.heading}", the rover's ${shown.s.heading}`);
      }
      // The compass: looking north from behind (azimuth 0), then west from the east side.
      const views = [[0, 0], [90, 270], [180, 180], [270, 90]];
      for (const [azimuth, view] of views) {
        const got = await page.evaluate((a) => { window.kestrex.setFollow(false); window.kestrex.lookAt('Rover1', a, 30, 30); return Number(document.querySelector('.hud-compass').dataset.view); }, azimuth);
        expect(near(((got % 360) + 360) % 360, view, 0.5), `seen from azimuth ${azimuth} the compass says the camera looks to ${got}°, not ${view}°`);
      }
      // The scale bar: a round length no wider than 120 px, ten times as long from ten times as far.
      const scale = async (distance) => page.evaluate((d) => {
        window.kestrex.lookAt('Rover1', 30, 30, d);
        return { text: document.querySelector('.hud-scale span').textContent, width: document.querySelector('.hud-scale .bar').getBoundingClientRect().width };
      }, distance);
      const close = await scale(20), far = await scale(200);
      const metres = (s) => (/km/.test(s.text) ? 1000 : 1) * parseFloat(s.text);
      expect(/^(1|2|5)(0*)( k?m)$/.test(close.text.replace('.', '')) || /^0\.[125] m$/.test(close.text), `the scale bar's length "${close.text}" is not round`);
      expect(close.width > 20 && close.width <= 122 && far.width > 20 && far.width <= 122, `the scale bar is ${close.width} and ${far.width} px wide`);
      expect(near((metres(far) / far.width) / (metres(close) / close.width), 10, 0.5), `metres per pixel: ${metres(close)} m in ${close.width} px at 20 m, ${metres(far)} m in ${far.width} px at 200 m`);

      // The chase camera stays behind the rover as it turns, as far off as it was.
      await page.evaluate(() => { window.kestrex.setFollow(true); window.kestrex.seek(6); window.kestrex.view(20, 25, 30); window.kestrex.setChase(true); });
      for (const t of [6.5, 8, 9, 12]) {
        const c = await page.evaluate((t) => {
          window.kestrex.seek(t);
          const s = window.kestrex.scene, h = (window.kestrex.vesselState('Rover1').heading * Math.PI) / 180;
          const dx = s.camera.position.x - s.controls.target.x, dz = s.camera.position.z - s.controls.target.z;
          const across = Math.hypot(dx, dz);
          // Forward in the page's frame is (sin h, -cos h): behind is its opposite.
          return { behind: -(dx * Math.sin(h) - dz * Math.cos(h)) / across, distance: s.camera.position.distanceTo(s.controls.target) };
        }, t);
        expect(c.behind > 0.999, `${t} s: the chase camera is not behind the rover (cosine ${c.behind})`);
        expect(near(c.distance, 30, 0.05), `${t} s: the chase camera is ${c.distance} m off, not 30`);
      }
      await shot(page, 'hud-chase.png');
      // The camera switch in turn by its key, the zoom kept: chase, free, follow.
      await page.evaluate(() => { window.kestrex.setFollow(true); window.kestrex.view(40, 30, 55); });
      await page.click('#view');
      for (const mode of ['chase', 'free', 'follow']) {
        await page.keyboard.press('f');
        await page.evaluate(() => window.kestrex.seek(window.kestrex.time() + 1));
        const shown = await page.evaluate(() => ({ label: document.getElementById('camera').textContent, d: window.kestrex.scene.camera.position.distanceTo(window.kestrex.scene.controls.target) }));
        expect(shown.label === `Camera: ${mode}`, `after f the camera button says "${shown.label}", not "Camera: ${mode}"`);
        expect(near(shown.d, 55, 0.05), `in ${mode} mode the camera is ${shown.d} m off: the zoom of 55 m was lost`);
      }
    });
  },

  async narrow() {
    for (const width of [390, 640]) {
      await withPage(async (page) => {
        await shot(page, `narrow-${width}.png`);
        const box = async (selector) => page.$eval(selector, (e) => { const r = e.getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width }; });
        expect(!(await visible(page, '#side')), `${width} px: the side panel covers the scene at open`);
        const scrub = await box('#scrub');
        expect(scrub.width >= 0.6 * width, `${width} px: the scrubber is ${scrub.width} px wide`);
        for (const id of ['play', 'speed', 'camera', 'sound', 'panel-button', 'help-button', 'clock']) {
          const b = await box(`#${id}`);
          expect(b.left >= 0 && b.right <= width && b.width > 0, `${width} px: #${id} lies outside the window (${b.left} to ${b.right})`);
        }
        // The scrubber still seeks, by a click at its middle.
        await page.mouse.click(scrub.left + scrub.width / 2, (scrub.top + scrub.bottom) / 2);
        const t = await page.evaluate(() => window.kestrex.time());
        expect(t > 7 && t < 14, `${width} px: a click in the scrubber's middle went to ${t} s`);
        await page.click('#panel-button');
        expect(await visible(page, '#side'), `${width} px: the panel button does not open the panel`);
        const side = await box('#side'), timeline = await box('#timeline');
        expect(side.bottom <= timeline.top && side.left >= 0 && side.right <= width, `${width} px: the open panel (${JSON.stringify(side)}) covers the timeline (${JSON.stringify(timeline)}) or the window's edge`);
        await shot(page, `narrow-${width}-panel.png`);
      }, { width, height: 760 });
    }
  },

  async events() {
    await withPage(async (page) => {
      const wanted = scriptInputs();
      const inputs = await page.evaluate(() => { window.kestrex.seek(1e9); return window.kestrex.inputs(); });
      expect(JSON.stringify(inputs.map((l) => l.replace(/ · .*/, ''))) === JSON.stringify(wanted), `the inputs listed are ${JSON.stringify(inputs)}, the script has ${JSON.stringify(wanted)}`);
      expect(inputs.includes('0.500 input key K · engine start'), 'the engine start key is not named');
      // An input comes before what it sets off: key K before the start wave.
      const order = await page.$$eval('#events li', (items) => items.map((e) => e.title));
      const key = order.indexOf('0.500 input key K · engine start');
      const wave = order.findIndex((l) => /^0\.500 sound Rover1 play .*Tank-start/.test(l));
      expect(key >= 0 && wave > key, `key K is at ${key}, the start wave at ${wave} in the events`);

      // A state line opens to a table of its fields.
      await page.evaluate(() => window.kestrex.seek(0));
      const state = await page.$('#events li.state[data-step="250"] .text');
      await state.click();
      const table = await page.$$eval('#events li.state[data-step="250"] .detail tr', (trs) => Object.fromEntries(trs.map((tr) => [tr.children[0].textContent, tr.children[1].textContent])));
      expect(table.airspeed && near(Number(table.airspeed), 13.133287, 1e-6) && table['pos'] === '0, 2.58, 47.542122', `the 5 s state line opens as ${JSON.stringify(table)}`);
      expect(near(await page.evaluate(() => window.kestrex.time()), 5, 1e-9), 'a click on the 5 s line did not go to 5 s');
      const open = await page.$eval('#events li.state[data-step="250"]', (e) => ({ cls: e.className, height: e.getBoundingClientRect().height }));
      expect(/open/.test(open.cls) && open.height > 100, `the opened line is ${JSON.stringify(open)}`);
      await page.evaluate(() => window.kestrex.seek(12.3));
      await shot(page, 'events-open.png');

      // Filters: inputs only; then only what is about the astronaut.
      const shownItems = () => page.$$eval('#events li', (items) => items.filter((e) => !e.hidden).map((e) => e.title));
      await page.select('#event-kind', 'input');
      const onlyInputs = await shownItems();
      expect(onlyInputs.length === wanted.length && onlyInputs.every((l) => / input /.test(l)), `filtered to inputs, the list shows ${JSON.stringify(onlyInputs.slice(0, 4))}... (${onlyInputs.length})`);
      const marks = await page.$$eval('#marks .mark', (m) => m.map((e) => e.className));
      expect(marks.length > 0 && marks.every((c) => /input/.test(c)), `filtered to inputs, the marks are ${JSON.stringify(marks)}`);
      await page.select('#event-kind', '');
      await page.select('#event-vessel', 'UMmu_Capt-Ivan_Selby');
      const crew = await shownItems();
      expect(crew.length >= 2 && crew.every((l) => l.includes('UMmu_Capt-Ivan_Selby')), `filtered to the astronaut, the list shows ${JSON.stringify(crew)}`);
      await page.select('#event-vessel', '');

      // The marks cover the whole run and each one goes to its moment.
      const spread = await page.$$eval('#marks .mark', (m) => m.map((e) => ({ left: parseFloat(e.style.left), step: Number(e.dataset.step) })));
      const last = Math.max(...spread.map((m) => m.left));
      expect(last > 85, `the last mark stands at ${last}% of the run`);
      const target = spread.find((m) => m.left > 50);
      const handle = (await page.$$('#marks .mark'))[spread.indexOf(target)];
      await handle.click();
      const t = await page.evaluate(() => window.kestrex.time());
      expect(near(t, target.step * 0.02, 1e-9), `a click on the mark of step ${target.step} went to ${t} s`);
    });
  },

  async address() {
    await withPage(async (page) => {
      expect(near(await page.evaluate(() => window.kestrex.time()), 12.5, 1e-9), 'the page did not open at #t=12.5');
      await page.evaluate(() => { location.hash = '#t=3'; });
      await page.waitForFunction(() => Math.abs(window.kestrex.time() - 3) < 1e-9, { timeout: 5000 }).catch(() => {});
      expect(near(await page.evaluate(() => window.kestrex.time()), 3, 1e-9), 'changing the address to #t=3 did not seek');
      await page.click('#view');
      await page.keyboard.press('ArrowRight');
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      expect(await page.evaluate(() => location.hash) === '#t=3.020', `after a step ahead the address says ${await page.evaluate(() => location.hash)}`);
      // A link of the event list goes to its moment too.
      await page.click('#events li[data-step="250"] a');
      expect(near(await page.evaluate(() => window.kestrex.time()), 5, 1e-9), 'the 5 s link did not go to 5 s');
    }, { hash: '#t=12.5' });
  },

  // Play starts from the moment shown, however long the page was busy before.
  async play() {
    await withPage(async (page) => {
      const got = await page.evaluate(() => new Promise((resolve) => {
        window.kestrex.seek(5);
        const busy = performance.now();
        while (performance.now() - busy < 1500) { /* the page held up, as by a long task */ }
        window.kestrex.play();
        const at = performance.now();
        requestAnimationFrame(() => requestAnimationFrame(() => resolve({ t: window.kestrex.time(), wall: (performance.now() - at) / 1000 })));
      }));
      expect(got.t >= 5 && got.t - 5 <= got.wall + 0.02, `played after the page was busy for 1.5 s, the replay went from 5 s to ${got.t} s in ${got.wall} s`);
    });
  },

  async nowebgl() {
    await withPage(async (page) => {
      await shot(page, 'nowebgl.png');
      const note = await text(page, '#no-view');
      expect(await visible(page, '#no-view') && /WebGL/.test(note) && /events/.test(note), `without WebGL the page says "${note}"`);
      expect((await page.$$('#events li')).length > 10, 'without WebGL the events are missing');
      const panel = await page.evaluate(() => { window.kestrex.seek(5); return window.kestrex.panel(); });
      expect(/^13\.1\d m\/s/.test(panel.speed || ''), `without WebGL the panel says ${JSON.stringify(panel)}`);
      expect(/13\.1 m\/s/.test(await text(page, '.hud-speed')), 'without WebGL the heads-up display has no speed');
      await page.evaluate(() => window.kestrex.seek(1));
      await page.click('#play');
      await page.evaluate(() => new Promise((r) => setTimeout(r, 600)));
      const t = await page.evaluate(() => window.kestrex.time());
      expect(t > 1.2, `without WebGL play went from 1 s to ${t} s`);
    }, { args: ['--disable-webgl', '--disable-3d-apis'] });
  },

  async quiet() {
    await withPage(async (page, log) => {
      const own = log.warnings.filter((w) => !BROWSER_NOTES.test(w));
      expect(own.length === 0, `the page warned at load: ${own.join(' | ')}`);
      // From 300 m off, the shadows still reach the edge of what is seen.
      const half = await page.evaluate(() => { window.kestrex.setFollow(false); window.kestrex.lookAt('Rover1', 30, 35, 300); return window.kestrex.scene.sun.shadow.camera.right; });
      expect(half >= 250, `from 300 m the shadows cover ${half} m either side`);
    });
  },

  async loading() {
    // A hundred rovers driving for a minute: a recording of some 40 MB, many slices.
    let scn = 'BEGIN_SHIPS\n', script = '';
    for (let i = 0; i < 100; i++) {
      scn += `R${i}:KESTREX1\n  STATUS Landed\n  POS ${(i % 10) * 30} ${Math.floor(i / 10) * 30}\nEND\n`;
      script += `0 focus R${i}\n0 key K\n0 throttle main 1\n0 yaw ${i % 2 ? 0.3 : -0.3}\n`;
    }
    writeFileSync(join(work, 'hundred.scn'), scn + 'END_SHIPS\n');
    writeFileSync(join(work, 'hundred.script'), script + '60 end\n');
    runSim(['run', join(work, 'hundred.scn'), '--script', join(work, 'hundred.script'), '--root', join(work, 'root'),
      '--record', join(work, 'hundred.kxr')]);
    runSim(['view', join(work, 'hundred.kxr'), '-o', join(work, 'hundred.html')]);
    const puppeteer = await loadPuppeteer();
    const browser = await launch(puppeteer);
    try {
      const page = await browser.newPage();
      // What the page showed while it read: the note's texts, and frames drawn before the end.
      await page.evaluateOnNewDocument(() => {
        window.seen = { notes: [], framesBeforeRead: 0, shownBeforeRead: false };
        const tick = () => {
          const note = document.getElementById('loading-text');
          if (note && note.textContent !== window.seen.notes[window.seen.notes.length - 1]) window.seen.notes.push(note.textContent);
          if (document.body && document.body.dataset.ready === 'true') return;
          if (document.body && document.body.dataset.shown === 'true') { window.seen.shownBeforeRead = true; window.seen.framesBeforeRead++; }
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      });
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      await page.goto(`file://${join(work, 'hundred.html')}`, { waitUntil: 'load' });
      await page.waitForSelector('body[data-ready="true"]', { timeout: 150000 });
      const seen = await page.evaluate(() => window.seen);
      const percents = seen.notes.filter((n) => / %/.test(n)).map((n) => Number(/(\d+) %/.exec(n)[1]));
      expect(percents.length >= 2 && percents.some((p) => p > 0 && p < 100), `the note said ${JSON.stringify(seen.notes)}`);
      expect(percents.every((p, i) => i === 0 || p >= percents[i - 1]), `the note went back: ${JSON.stringify(percents)}`);
      expect(seen.shownBeforeRead && seen.framesBeforeRead >= 2, `frames drawn after the first and before the whole was read: ${seen.framesBeforeRead}`);
      expect(!(await visible(page, '#loading')), 'the note stays once all is read');
      const end = await page.evaluate(() => ({ last: window.kestrex.replay.lastStep, vessels: window.kestrex.replay.vessels.length, ended: window.kestrex.replay.ended, drawn: window.kestrex.drawnVessels() }));
      expect(end.last === 3000 && end.vessels === 100 && end.ended && end.drawn === 100, `once read the page has ${JSON.stringify(end)}`);
      // Each rover's inputs, given one after the other at the same moment, are its own.
      await page.select('#event-vessel', 'R7');
      const r7 = await page.$$eval('#events li.input', (items) => items.filter((e) => !e.hidden).map((e) => e.title));
      const wanted = ['0.000 input focus R7', '0.000 input key K · engine start', '0.000 input throttle main 1', '0.000 input yaw 0.3'];
      expect(JSON.stringify(r7) === JSON.stringify(wanted), `R7's inputs are ${JSON.stringify(r7)}`);
      await page.select('#event-vessel', '');
      expect(errors.length === 0, `the page logged errors: ${errors.join(' | ')}`);
      await page.evaluate(() => window.kestrex.view(30, 40, 260));
      await shot(page, 'loading-hundred.png');
    } finally {
      await browser.close();
    }
  },
};

if (!checks[check]) {
  console.error(`usage: node viewer_test.mjs ${Object.keys(checks).join('|')} WORK SIM SCRIPT`);
  process.exit(2);
}
try {
  await checks[check]();
} catch (e) {
  failures.push(e.stack || String(e));
}
for (const f of failures) console.error(`FAILED: ${f}`);
console.log(failures.length ? `viewer ${check}: ${failures.length} failed` : `viewer ${check}: passed`);
process.exit(failures.length ? 1 : 0);
