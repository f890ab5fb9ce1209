// The replay page in headless Chromium against the run it replays (prepared by prepare.mjs):
//
//   node replay_test.mjs poses|text|screenshots|clean|versions WORK
//
//   poses        every animated group's pose on the page equals the host's GroupTransform at
//                each chosen moment
//   text         the debug line, the event list, the sound schedule and the vessel's state
//                match the run's output
//   screenshots  two views of the 3D scene differ where the turret turned and match elsewhere
//   clean        played through at every speed with sound on, the page asks for nothing off the
//                machine and logs no error
//   versions     the page of a recording of version 1 shows the rover as the page of the same
//                run recorded in version 2 does, at every tenth of a second
//
// Exit status 0 passed, 1 failed (each failure printed), 77 skipped (no chromium, no packages).
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch, loadPuppeteer, openPage } from './browser.mjs';
import { MOMENTS } from './moments.mjs';

const [check, work] = process.argv.slice(2);
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };

const output = readFileSync(join(work, 'output.txt'), 'utf8').split('\n').filter((l) => l);
const DT = 0.02;
const stepOf = (line) => Math.round(Number(line.slice(0, line.indexOf(' '))) / DT);

async function withPage(f, file = 'page.html') {
  const puppeteer = await loadPuppeteer();
  const browser = await launch(puppeteer);
  try {
    const { page, log } = await openPage(browser, join(work, file));
    await f(page, log);
    expect(log.errors.length === 0, `the page logged errors: ${log.errors.join(' | ')}`);
  } finally {
    await browser.close();
  }
}

const checks = {
  async versions() {
    // The rover's state as each page shows it, every 0.1 s of the run.
    const states = async (file) => {
      let shown = null;
      await withPage(async (page) => {
        shown = await page.evaluate(() => {
          const k = window.kestrex, out = [];
          for (let i = 0; i <= 90; i++) { k.seek(i / 10); out.push(k.vesselState('Rover1')); }
          return out;
        });
      }, file);
      return shown;
    };
    const v1 = await states('drive-v1.html'), v2 = await states('drive-v2.html');
    expect(v1 && v1.length === 91 && v1.every((s) => s), 'the page of version 1 shows no rover');
    expect(JSON.stringify(v1) === JSON.stringify(v2), `the pages differ: ${JSON.stringify(v1?.[50])} against ${JSON.stringify(v2?.[50])}`);
    const moved = v1 && Math.hypot(...v1[90].pos) > 10;
    expect(moved, `the rover did not move on the page: ${JSON.stringify(v1?.[90])}`);
    console.log(`versions: ${v1?.length} moments the same on both pages`);
  },
  async poses() {
    const host = readFileSync(join(work, 'poses.jsonl'), 'utf8').split('\n').filter((l) => l).map((l) => JSON.parse(l));
    expect(host.length > 0, 'the host wrote no poses');
    await withPage(async (page) => {
      let compared = 0, worst = 0;
      for (const t of MOMENTS) {
        const step = Math.round(t / DT);
        const wanted = host.filter((p) => p.step === step);
        expect(wanted.length > 0, `no host poses at ${t} s`);
        const shown = await page.evaluate((t, wanted) => {
          window.kestrex.seek(t);
          return wanted.map((p) => window.kestrex.groupPose(p.vessel, p.mesh, p.group));
        }, t, wanted);
        wanted.forEach((p, i) => {
          const s = shown[i];
          if (!s) { failures.push(`${t} s: the page has no vessel ${p.vessel}`); return; }
          const got = [...s.rot, ...s.shift], want = [...p.rot, ...p.shift];
          const error = Math.max(...got.map((g, k) => Math.abs(g - want[k])));
          worst = Math.max(worst, error);
          expect(error <= 1e-9, `${t} s: ${p.vessel} group ${p.mesh}:${p.group} is ${JSON.stringify(s)} on the page, the host has ${JSON.stringify(p)}`);
          compared++;
        });
      }
      console.log(`${compared} group poses at ${MOMENTS.length} moments, largest difference ${worst.toExponential(2)}`);
      // Moving parts did move: at 17 s the turret stands half way round.
      const turret = host.find((p) => p.step === Math.round(17 / DT) && p.group === 15);
      expect(turret && Math.abs(turret.rot[0] + 1) < 1e-6, 'at 17 s the host turret is not turned half way');
    });
  },

  async text() {
    await withPage(async (page) => {
      for (const t of MOMENTS) {
        const step = Math.round(t / DT);
        const lines = output.filter((l) => stepOf(l) <= step);
        const debugs = lines.filter((l) => / debug "/.test(l) && l.split(' ')[1] === 'debug');
        const debug = debugs.length ? JSON.parse(debugs[debugs.length - 1].slice(debugs[debugs.length - 1].indexOf('"'))) : '';
        const shown = await page.evaluate((t) => { window.kestrex.seek(t); return { events: window.kestrex.events(), debug: window.kestrex.debugLine() }; }, t);
        expect(JSON.stringify(shown.events) === JSON.stringify(lines), `${t} s: the event list is ${JSON.stringify(shown.events.slice(-3))}..., the output has ${JSON.stringify(lines.slice(-3))}...`);
        expect(shown.debug === debug, `${t} s: the debug line is ${JSON.stringify(shown.debug)}, the output's is ${JSON.stringify(debug)}`);
      }
      // The sound schedule's plays and reported stops are the output's sound lines.
      const schedule = await page.evaluate(() => window.kestrex.soundSchedule());
      const said = schedule.filter((s) => s.action === 'play' || (s.action === 'stop' && s.reported)).map((s) =>
        `${(s.step * DT).toFixed(3)} sound ${s.vessel} ${s.action} ${s.file}` + (s.action === 'play' ? ` mode=${s.mode} vol=${s.volume} freq=${s.frequency}` : ''));
      const sounds = output.filter((l) => l.split(' ')[1] === 'sound');
      expect(sounds.length > 0, 'the output has no sound lines');
      expect(JSON.stringify(said) === JSON.stringify(sounds), `the sound schedule ${JSON.stringify(said)} differs from the output's ${JSON.stringify(sounds)}`);
      // The engine loop's pitch follows the speed, as the vehicle sets it (11025 Hz at rest).
      const engine = async (t) => page.evaluate((t) => { window.kestrex.seek(t); return window.kestrex.soundsAt().find((s) => /Tank-go/.test(s.file)); }, t);
      const slow = await engine(1.1), fast = await engine(4.9);
      expect(slow && fast && slow.mode === 1 && fast.frequency > slow.frequency + 1000,
        `the engine's frequency does not rise with the speed: ${JSON.stringify(slow)} then ${JSON.stringify(fast)}`);
      // The vessel's state as the output's state lines give it.
      for (const line of output.filter((l) => l.split(' ')[1] === 'state')) {
        const t = Number(line.split(' ')[0]);
        const want = JSON.parse(line.slice(line.indexOf('{')));
        const got = await page.evaluate((t, name) => { window.kestrex.seek(t); return window.kestrex.vesselState(name); }, t, want.name);
        const close = (a, b, e) => Math.abs(a - b) <= e;
        expect(got && close(got.pos[0], want.pos[0], 1e-6) && close(got.pos[2], want.pos[2], 1e-6) &&
          close(got.airspeed, want.airspeed, 1e-4) && close(((got.heading - want.heading + 540) % 360) - 180, 0, 0.01) &&
          close(got.emptyMass, want.emptyMass, 1e-3) && close(got.mass, want.mass, 0.01) &&
          JSON.stringify(got.animations.map((a) => Number(a.toFixed(6)))) === JSON.stringify(want.animations),
          `${t} s: the page's state of ${want.name} ${JSON.stringify(got)} differs from the output's ${line}`);
      }
      const crew = await page.evaluate(() => { window.kestrex.seek(19.5); return window.kestrex.panel(); });
      expect(crew['crew aboard'] === 'Oskar Brent (Eng), 27', `at 19.5 s the panel shows the crew ${crew['crew aboard']}`);
    });
  },

  async screenshots() {
    await withPage(async (page) => {
      // From above with the sun overhead, the turret's shadow stays under the turret.
      const grab = async (t, file) => {
        const shot = await page.evaluate((t) => {
          const k = window.kestrex;
          k.bare(true);
          k.setFollow(false);
          k.seek(t);
          k.lookAt('Rover1', 0, 89.9, 22);
          k.setSun([0, 1, 0]);
          return { pixels: k.pixels(), box: ['15', '116', '138', '11', '146'].map((g) => k.screenBox('Rover1', 0, Number(g))) };
        }, t);
        await page.screenshot({ path: join(work, file) });
        return { ...shot, pixels: Buffer.from(shot.pixels.data, 'base64'), width: shot.pixels.width, height: shot.pixels.height };
      };
      // The rover of turret.script stands still while its turret turns from 1 s to 3 s.
      const a = await grab(1.5, 'turret-1.5s.png');
      const b = await grab(2.5, 'turret-2.5s.png');
      const c = await grab(3.5, 'turret-3.5s.png');
      const d = await grab(4.0, 'turret-4s.png');
      expect(Buffer.compare(c.pixels, d.pixels) === 0, 'two views after the turret stopped differ');
      expect(a.width === b.width && a.height === b.height, 'the two views differ in size');
      // The turret and what it carries, at either moment, with a margin for the edges' blur.
      const boxes = [...a.box, ...b.box].filter((x) => x);
      const inTurret = (x, y) => boxes.some((r) => x >= r.x0 - 3 && x <= r.x1 + 3 && y >= r.y0 - 3 && y <= r.y1 + 3);
      let inside = 0, insideChanged = 0, outside = 0, outsideChanged = 0;
      for (let y = 0; y < a.height; y++) {
        for (let x = 0; x < a.width; x++) {
          const i = ((a.height - 1 - y) * a.width + x) * 4;  // the drawing buffer's rows run upwards
          const changed = Math.max(Math.abs(a.pixels[i] - b.pixels[i]), Math.abs(a.pixels[i + 1] - b.pixels[i + 1]), Math.abs(a.pixels[i + 2] - b.pixels[i + 2])) > 8;
          if (inTurret(x, y)) { inside++; if (changed) insideChanged++; } else { outside++; if (changed) outsideChanged++; }
        }
      }
      console.log(`turret region: ${insideChanged} of ${inside} pixels changed; elsewhere ${outsideChanged} of ${outside}`);
      expect(inside > 500 && insideChanged > inside * 0.05, `the turret region barely changed: ${insideChanged} of ${inside} pixels`);
      expect(outsideChanged === 0, `${outsideChanged} pixels changed where nothing moved`);
    }, 'turret.html');
  },

  async clean() {
    await withPage(async (page, log) => {
      await page.click('#sound');
      await page.evaluate(() => window.kestrex.seek(0));
      for (const speed of ['16', '4', '1', '0.25']) {
        await page.select('#speed', speed);
        await page.evaluate(() => window.kestrex.play());
        await new Promise((r) => setTimeout(r, 700));
      }
      await page.evaluate(() => { window.kestrex.pause(); window.kestrex.seek(19.5); });
      await page.click('#camera');
      await page.click('#events li:nth-child(10)');
      const shown = await page.evaluate(() => ({ t: window.kestrex.time(), drawn: window.kestrex.pixels().data.length }));
      expect(shown.drawn > 0, 'the page drew nothing');
      const page0 = new URL(`file://${join(work, 'page.html')}`).href;
      const off = log.requests.filter((u) => u !== page0 && !u.startsWith('data:') && !u.startsWith('blob:'));
      expect(off.length === 0, `the page asked for ${off.join(', ')}`);
      writeFileSync(join(work, 'requests.txt'), log.requests.join('\n') + '\n');
    });
  },
};

if (!checks[check]) {
  console.error(`usage: node replay_test.mjs ${Object.keys(checks).join('|')} WORK`);
  process.exit(2);
}
await checks[check]();
for (const f of failures) console.error(`FAILED: ${f}`);
console.log(failures.length ? `${check}: ${failures.length} failed` : `${check}: passed`);
process.exit(failures.length ? 1 : 0);
