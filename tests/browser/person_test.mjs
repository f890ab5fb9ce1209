// The replay page as a person meets it, in headless Chromium (software rendering), against the
// pages prepare.mjs made:
//
//   node person_test.mjs open|sound|keys|pick|realtime|labels WORK
//
//   open      the scene drawn at open equals the scene drawn after seeking away and back to the
//             same moment, for the demo at 0 s and for a moment whose astronaut was never drawn
//             before (#t=21 in the address)
//   sound     every wave heard plays at its recorded frequency over the wave's own rate (from
//             its header), times the replay's speed: the page's WebAudio is watched
//   keys      after clicking each control (buttons, the lists, the scrubber), space still plays
//             and pauses and the arrows step exactly one step
//   pick      a click on the hull of the rover, and on an astronaut's legs, selects it
//   realtime  at 1× a fleet of 100 rovers plays real time within 5%
//   labels    with 100 rovers the followed vessel is labelled, wherever it is in the fleet, and
//             no two labels overlap
//
// Screenshots for a reviewer go to WORK/person. Exit status 0 passed, 1 failed (each failure
// printed), 77 skipped (no chromium, no packages).
import { mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { launch, loadPuppeteer, openPage } from './browser.mjs';

const [check, work] = process.argv.slice(2);
const shots = join(work, 'person');
mkdirSync(shots, { recursive: true });
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function withPage(file, f, { before } = {}) {
  const puppeteer = await loadPuppeteer();
  const browser = await launch(puppeteer);
  try {
    const page = await browser.newPage();
    const log = { errors: [] };
    page.on('console', (m) => { if (m.type() === 'error') log.errors.push(m.text()); });
    page.on('pageerror', (e) => log.errors.push(String(e)));
    if (before) await before(page);
    await page.goto(`file://${join(work, file)}`, { waitUntil: 'load' });
    await page.waitForSelector('body[data-ready="true"]', { timeout: 300000 });
    await f(page);
    expect(log.errors.length === 0, `the page logged errors: ${log.errors.join(' | ')}`);
  } finally {
    await browser.close();
  }
}

const pixels = async (page) => Buffer.from((await page.evaluate(() => window.kestrex.pixels())).data, 'base64');

// Pixels whose colour differs by more than a little between two frames of the same size.
function changed(a, b) {
  let n = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2])) > 8) n++;
  }
  return n;
}

// The sample rate in a WAVE file's header, read here on its own.
function headerRate(bytes) {
  for (let at = 12; at + 8 <= bytes.length;) {
    const size = bytes.readUInt32LE(at + 4);
    if (bytes.toString('latin1', at, at + 4) === 'fmt ') return bytes.readUInt32LE(at + 12);
    at += 8 + size + (size & 1);
  }
  return null;
}

const checks = {
  async open() {
    // file, the moment it opens at, a moment to seek to before coming back
    const cases = [['page.html', 0, 5], ['page.html#t=21', 21, 3]];
    for (const [file, t, away] of cases) {
      await withPage(file, async (page) => {
        const name = `open-${t}s.png`;
        await page.screenshot({ path: join(shots, name) });
        const atOpen = await pixels(page);
        const shown = await page.evaluate(() => window.kestrex.time());
        expect(Math.abs(shown - t) < 1e-9, `${file} opened at ${shown} s`);
        await page.evaluate((away, t) => { window.kestrex.seek(away); window.kestrex.seek(t); }, away, t);
        const after = await pixels(page);
        await page.screenshot({ path: join(shots, `open-${t}s-after-seeking.png`) });
        const n = changed(atOpen, after);
        console.log(`${file}: ${n} pixels differ between the scene at open and after seeking back`);
        expect(n < 20, `${file}: the scene at open differs from the same moment after seeking in ${n} pixels (see ${name})`);
      });
    }
  },

  async sound() {
    const waves = new Map();  // byte length -> {file, rate}
    const folder = join(work, 'root', 'Sound', 'Vessel', 'KESTREX');
    for (const f of readdirSync(folder)) {
      const bytes = readFileSync(join(folder, f));
      waves.set(bytes.length, { file: f, rate: headerRate(bytes) });
    }
    // Watches every buffer decoded (by its length in bytes) and every source started.
    const before = (page) => page.evaluateOnNewDocument(() => {
      const watched = { decoded: new Map(), sources: [] };
      window.__audio = watched;
      const C = window.AudioContext;
      const decode = C.prototype.decodeAudioData;
      C.prototype.decodeAudioData = function (data, ...rest) {
        const length = data.byteLength;
        return decode.call(this, data, ...rest).then((buffer) => { watched.decoded.set(buffer, length); return buffer; });
      };
      const start = AudioBufferSourceNode.prototype.start;
      AudioBufferSourceNode.prototype.start = function (...args) {
        watched.sources.push({ node: this, ended: false });
        this.addEventListener('ended', () => { watched.sources.find((s) => s.node === this).ended = true; });
        return start.apply(this, args);
      };
      const stop = AudioBufferSourceNode.prototype.stop;
      AudioBufferSourceNode.prototype.stop = function (...args) {
        const s = watched.sources.find((x) => x.node === this);
        if (s) s.ended = true;
        return stop.apply(this, args);
      };
    });
    await withPage('page.html', async (page) => {
      await page.click('#sound');
      await page.evaluate(() => { window.kestrex.seek(0.3); window.kestrex.play(); });
      const heard = new Map();  // file -> worst relative error
      const wrong = new Map();  // file -> the first wrong rate heard
      const end = Date.now() + 7000;
      while (Date.now() < end) {
        const now = await page.evaluate(() => {
          const k = window.kestrex;
          const playing = k.soundsAt();
          return { speed: k.player.speed, playing, voices: window.__audio.sources.filter((s) => !s.ended && s.node.buffer).map((s) => ({
            bytes: window.__audio.decoded.get(s.node.buffer), rate: s.node.playbackRate.value })) };
        });
        for (const v of now.voices) {
          const wave = waves.get(v.bytes);
          if (!wave) { failures.push(`a buffer of ${v.bytes} bytes is no wave of the root`); continue; }
          const recorded = now.playing.find((p) => p.file.endsWith(`\\${wave.file}`));
          if (!recorded) continue;  // it stopped since the last frame
          const want = (recorded.frequency > 0 ? recorded.frequency / wave.rate : 1) * now.speed;
          const error = Math.abs(v.rate - want) / want;
          heard.set(wave.file, Math.max(heard.get(wave.file) || 0, error));
          if (error > 1e-3 && !wrong.has(wave.file)) wrong.set(wave.file, `${wave.file} plays at rate ${v.rate.toFixed(4)}, its frequency ${recorded.frequency} over its ${wave.rate} Hz wants ${want.toFixed(4)}`);
        }
        await sleep(150);
      }
      failures.push(...wrong.values());
      console.log(`heard: ${[...heard].map(([f, e]) => `${f} (worst error ${e.toExponential(1)})`).join(', ')}`);
      expect(heard.has('Tank-start.wav') && heard.has('Tank-go.wav'), `the start wave and the engine loop were not both heard: ${[...heard.keys()]}`);
    }, { before });
  },

  async keys() {
    await withPage('page.html', async (page) => {
      await page.evaluate(() => window.kestrex.seek(2));
      await page.screenshot({ path: join(shots, 'keys-at-open.png') });
      // What a person clicks, then the keys they press.
      for (const control of ['#scrub', '#speed', '#vessel-select', '#camera', '#play', '#events li:nth-child(3) a', '#view']) {
        await page.evaluate(() => window.kestrex.pause());
        await page.click(control);
        // A list opens on the click, and closes as a person leaves it.
        if (/select|speed/.test(control)) await page.keyboard.press('Escape');
        await sleep(50);
        const playing = await page.evaluate(() => window.kestrex.player.playing);
        await page.keyboard.press('Space');
        await sleep(50);
        const after = await page.evaluate(() => window.kestrex.player.playing);
        expect(after !== playing, `after clicking ${control}, space left the player ${playing ? 'playing' : 'paused'}`);
        await page.evaluate(() => window.kestrex.pause());
        const step = await page.evaluate(() => Math.floor(window.kestrex.player.step));
        await page.keyboard.press('ArrowRight');
        const next = await page.evaluate(() => window.kestrex.player.step);
        expect(next === step + 1, `after clicking ${control}, ArrowRight moved from step ${step} to ${next}`);
        // The control kept its own value: the list still plays at 1×, the scrubber shows the step.
        const speed = await page.evaluate(() => document.getElementById('speed').value);
        expect(speed === '1', `after clicking ${control}, the speed list says ${speed}`);
      }
    });
  },

  async pick() {
    await withPage('page.html', async (page) => {
      // vessel, mesh group, which of its triangles (lowest: legs and tracks), the camera
      const cases = [['Rover1', 'upper hull', 'middle'], ['UMmu_Capt-Ivan_Selby', 'suit', 'lowest']];
      for (const [vessel, label, where] of cases) {
        const point = await page.evaluate((vessel, label, where) => {
          const k = window.kestrex;
          k.bare(true);
          k.setFollow(false);
          k.seek(21);
          // Whoever was selected before: the other vessel.
          k.select(vessel === 'Rover1' ? 'UMmu_Capt-Ivan_Selby' : 'Rover1');
          k.lookAt(vessel, vessel === 'Rover1' ? 300 : 120, 20, 10);
          const v = k.replay.vessels.find((x) => x && x.name === vessel && x.aliveAt(Math.floor(k.player.step)));
          const mesh = k.replay.meshes.get(v.definitionAt(Math.floor(k.player.step)).meshes[0].name);
          const group = mesh.groups.findIndex((g) => g.label === label);
          const points = k.groupPoints(vessel, 0, group).filter((p) => p.x > 0 && p.y > 0 && p.x < innerWidth && p.y < innerHeight);
          points.sort((a, b) => a.y - b.y);
          return where === 'lowest' ? points[Math.floor(points.length * 0.9)] : points[Math.floor(points.length / 2)];
        }, vessel, label, where);
        expect(!!point, `no point of ${vessel}'s ${label} is on the screen`);
        if (!point) continue;
        await page.screenshot({ path: join(shots, `pick-${label.replace(/ /g, '-')}.png`) });
        expect(await page.evaluate(() => window.kestrex.selected()) !== vessel, `${vessel} was selected before the click`);
        await page.mouse.click(point.x, point.y);
        await sleep(50);
        const selected = await page.evaluate(() => window.kestrex.selected());
        expect(selected === vessel, `a click on ${vessel}'s ${label} at ${Math.round(point.x)},${Math.round(point.y)} selected ${selected}`);
      }
      // A drag turns the camera and selects nothing new.
      const before = await page.evaluate(() => window.kestrex.selected());
      await page.mouse.move(100, 100);
      await page.mouse.down();
      await page.mouse.move(300, 150, { steps: 5 });
      await page.mouse.up();
      expect(await page.evaluate(() => window.kestrex.selected()) === before, 'a drag changed the selection');
    });
  },

  async realtime() {
    await withPage('fleet.html', async (page) => {
      await page.screenshot({ path: join(shots, 'fleet-at-open.png') });
      await page.evaluate(() => { window.kestrex.seek(1); window.kestrex.play(); });
      await sleep(1000);
      const a = await page.evaluate(() => ({ t: window.kestrex.time(), at: window.kestrex.player.lastFrame }));
      await sleep(4000);
      const b = await page.evaluate(() => ({ t: window.kestrex.time(), at: window.kestrex.player.lastFrame }));
      const ratio = (b.t - a.t) / ((b.at - a.at) / 1000);
      const shown = await page.evaluate(() => {
        const note = document.getElementById('frame-note');
        const fps = window.kestrex.player.frameRate ? window.kestrex.player.frameRate.fps() : null;
        return { hidden: !note || note.hidden, text: note ? note.textContent : '', fps };
      });
      console.log(`100 rovers at 1×: ${ratio.toFixed(3)} of real time at ${shown.fps && shown.fps.toFixed(1)} frames/s; the page says "${shown.hidden ? '' : shown.text}"`);
      expect(Math.abs(ratio - 1) <= 0.05, `at 1× 100 rovers play ${ratio.toFixed(3)} of real time`);
      // Below smooth motion the page says so, and above it says nothing.
      expect(shown.fps !== null, 'after 5 s of play the page does not know its frame rate');
      expect(shown.hidden === !(shown.fps !== null && shown.fps < 15), `at ${shown.fps} frames/s the note is ${shown.hidden ? 'hidden' : `"${shown.text}"`}`);
      await page.screenshot({ path: join(shots, 'fleet-playing.png') });
    });
  },

  async labels() {
    await withPage('fleet.html', async (page) => {
      for (const name of ['R0', 'R55', 'R99']) {
        const shown = await page.evaluate((name) => {
          const k = window.kestrex;
          k.seek(10);
          k.setFollow(true);
          k.select(name);
          k.view(200, 60, 220);
          const side = document.getElementById('side').getBoundingClientRect();
          const labels = [...document.querySelectorAll('#labels .label')].filter((e) => !e.hidden).map((e) => {
            const r = e.getBoundingClientRect();
            return { text: e.textContent, selected: e.classList.contains('selected'), x0: r.left, y0: r.top, x1: r.right, y1: r.bottom };
          });
          return { labels, side: side.left, top: document.getElementById('title').getBoundingClientRect().bottom };
        }, name);
        await page.screenshot({ path: join(shots, `labels-${name}.png`) });
        const { labels, side, top } = shown;
        const hidden = labels.filter((l) => l.x1 > side || l.y0 < top);
        expect(hidden.length === 0, `following ${name}, labels under the title or the side panel: ${hidden.map((l) => l.text).join(' ')}`);
        const own = labels.find((l) => l.text === name);
        expect(own && own.selected, `following ${name}, its label is ${JSON.stringify(own)}; shown: ${labels.map((l) => l.text).join(' ')}`);
        expect(labels.length >= 4, `following ${name}, only ${labels.length} labels are shown`);
        for (let i = 0; i < labels.length; i++) {
          for (let j = i + 1; j < labels.length; j++) {
            const [p, q] = [labels[i], labels[j]];
            if (p.x0 < q.x1 && q.x0 < p.x1 && p.y0 < q.y1 && q.y0 < p.y1) failures.push(`following ${name}, the labels ${p.text} and ${q.text} overlap`);
          }
        }
      }
    });
  },
};

if (!checks[check]) {
  console.error(`usage: node person_test.mjs ${Object.keys(checks).join('|')} WORK`);
  process.exit(2);
}
try {
  await checks[check]();
} catch (e) {
  failures.push(e.stack || String(e));
}
for (const f of failures) console.error(`FAILED: ${f}`);
console.log(failures.length ? `${check}: ${failures.length} failed` : `${check}: passed`);
process.exit(failures.length ? 1 : 0);
