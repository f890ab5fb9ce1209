// The live page of kestrex-sim serve in headless Chromium, each check against a world of its
// own served on a free port:
//
//   node live_test.mjs drive|crew|pages|bad|clock|keys|stop|crowd WORK SIM SCENARIO
//
//   drive  K starts the engine and ArrowUp held drives: the start wave and the engine loop are on
//          standard output and in the page, and the rover's position in the page grows
//   crew   A and E: the airlock opens and an astronaut walks out, in the page and on the output
//   pages  two pages at once: the inputs of either act, and both see the same positions
//   bad    malformed, unknown and huge inputs are answered on the page that sent them and
//          change nothing; the other page hears nothing of them
//   clock  with nothing moving, the page's clock follows the world's time
//   keys   after clicking each control, the keys still reach the world: held Up drives, K
//          starts the engine, space pauses, and keys KESTREX1 has no use for (G, F1) are sent
//   stop   SIGINT stops the server within a second with exit status 130, closing the pages,
//          and its --record recording, whose end holds that status, makes a page with view
//          that shows the page's input
//   crowd  while a client keeps opening connections that send nothing, a page opens, gets
//          the world and drives it, and serve says what it did of the crowd
//
// Every page must ask for nothing but its own server and log no error. Exit status 0 passed, 1
// failed (each failure printed), 77 skipped (no chromium, no packages).
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, rmSync, existsSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { launch, openPage, requireBrowser, track } from './browser.mjs';

const [check, workBase, sim, scenario] = process.argv.slice(2);
const work = join(workBase, `live-${check}`);
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(f, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await f();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

// kestrex-sim serve on a fresh root and a free port; its output as it comes.
async function serve(extra = []) {
  rmSync(work, { recursive: true, force: true });
  mkdirSync(work, { recursive: true });
  execFileSync(sim, ['init', join(work, 'root')], { stdio: 'ignore' });
  const child = track(spawn(sim, ['serve', scenario, '--root', join(work, 'root'), '--port', '0', ...extra],
    { cwd: work, stdio: ['ignore', 'pipe', 'pipe'] }));
  const s = { child, out: '', err: '', exit: null };
  child.stdout.on('data', (d) => { s.out += d; });
  child.stderr.on('data', (d) => { s.err += d; });
  s.exited = new Promise((r) => child.on('exit', (code, signal) => { s.exit = { code, signal, at: Date.now() }; r(s.exit); }));
  s.url = await until(() => (/ live at (http:\/\/127\.0\.0\.1:\d+\/)/.exec(s.err) || [])[1], 20000, `the address (${s.err})`);
  s.lines = () => s.out.split('\n').filter((l) => l);
  return s;
}

async function withServe(extra, f) {
  const s = await serve(extra);
  const browser = await launch(puppeteer);
  const logs = [];
  const open = async () => {
    const log = { requests: [], errors: [] };
    logs.push(log);
    const { page } = await openPage(browser, s.url, log);
    await page.waitForFunction(() => window.kestrex.live.status() && window.kestrex.replay.vessels.length > 0, { timeout: 20000 });
    return page;
  };
  try {
    await f(s, open, browser);
  } finally {
    await browser.close();
    if (s.exit === null) { s.child.kill('SIGINT'); await s.exited; }
  }
  for (const log of logs) {
    expect(log.errors.length === 0, `a page logged errors: ${log.errors.join(' | ')}`);
    const off = log.requests.filter((u) => !u.startsWith(s.url) && !u.startsWith('data:') && !u.startsWith('blob:'));
    expect(off.length === 0, `a page asked for ${off.join(', ')}`);
  }
  expect(!/ERROR|runtime error|Sanitizer/.test(s.err), `serve reported: ${s.err}`);
}

const state = (page, name) => page.evaluate((n) => {
  const v = window.kestrex.replay.vessels.find((x) => x && x.name === n && x.aliveAt(window.kestrex.replay.lastStep));
  return v ? window.kestrex.replay.stateAt(v, window.kestrex.replay.lastStep) : null;
}, name);

const checks = {
  async drive() {
    await withServe([], async (s, open) => {
      const page = await open();
      await page.click('#sound');
      await page.focus('#view');
      await page.keyboard.press('KeyK');
      await until(() => s.out.includes('sound Rover1 play Sound\\Vessel\\KESTREX\\Tank-start.wav mode=0 vol=255 freq=22100'), 5000, 'the start wave on the output');
      await until(() => /sound Rover1 play Sound\\Vessel\\KESTREX\\Tank-go\.wav mode=1/.test(s.out), 5000, 'the engine loop on the output');
      const before = await state(page, 'Rover1');
      await page.keyboard.down('ArrowUp');
      await sleep(2500);
      const during = await state(page, 'Rover1');
      await page.screenshot({ path: join(work, 'live-driving.png') });
      await page.keyboard.up('ArrowUp');
      // Right turns right, as the tracks show: the heading rises from 0 towards east.
      await page.keyboard.down('ArrowRight');
      await sleep(1000);
      await page.keyboard.up('ArrowRight');
      const turned = await state(page, 'Rover1');
      expect(turned.heading > 10 && turned.heading < 180, `ArrowRight turned the rover to heading ${turned.heading}`);
      expect(s.out.includes(' throttle') === false, 'the output shows inputs, which a run does not print');
      const sounds = await page.evaluate(() => window.kestrex.soundSchedule().filter((x) => x.action === 'play').map((x) => `${x.file} mode=${x.mode}`));
      expect(sounds.includes('Sound\\Vessel\\KESTREX\\Tank-start.wav mode=0') && sounds.includes('Sound\\Vessel\\KESTREX\\Tank-go.wav mode=1'),
        `the page's sounds are ${JSON.stringify(sounds)}`);
      const events = await page.evaluate(() => window.kestrex.events());
      const startLine = s.lines().find((l) => l.includes('Tank-start.wav'));
      expect(events.includes(startLine), `the page's events lack "${startLine}": ${JSON.stringify(events.slice(-5))}`);
      expect(during.pos[2] > before.pos[2] + 5 && during.airspeed > 3,
        `the rover did not drive ahead in the page: from ${JSON.stringify(before.pos)} to ${JSON.stringify(during.pos)} at ${during.airspeed} m/s`);
      const panel = await page.evaluate(() => window.kestrex.panel());
      expect(/m\/s/.test(panel.speed) && parseFloat(panel.speed) > 3, `the panel shows the speed ${panel.speed}`);
      const shown = await page.evaluate(() => document.getElementById('live-state').textContent);
      expect(/^live · 1× real time$/.test(shown), `the page says "${shown}" of the clock`);
    });
  },

  async crew() {
    await withServe([], async (s, open) => {
      const page = await open();
      await page.focus('#view');
      await page.keyboard.press('KeyA');
      await until(() => s.out.includes('debug "Airlock is now open"'), 5000, 'the airlock text');
      await page.keyboard.press('KeyE');
      await until(() => s.out.includes('created UMmu_Capt-Ivan_Selby UMmu'), 5000, 'the astronaut on the output');
      await page.waitForFunction(() => window.kestrex.debugLine() === 'EVA OK - Ivan Selby left the ship', { timeout: 5000 })
        .catch(() => failures.push('the page does not show the EVA text on its debug line'));
      const astronaut = await until(() => state(page, 'UMmu_Capt-Ivan_Selby'), 5000, 'the astronaut in the page')
        .catch(() => null);
      expect(astronaut && astronaut.className === 'UMmu', `the page has no astronaut: ${JSON.stringify(astronaut)}`);
      await sleep(500);
      const rover = await page.evaluate(() => window.kestrex.panel());
      expect(rover['crew aboard'] === 'Oskar Brent (Eng), 27', `the panel shows the crew ${rover['crew aboard']}`);
      await page.evaluate(() => { window.kestrex.setFollow(false); window.kestrex.lookAt('Rover1', 150, 25, 24); });
      await page.screenshot({ path: join(work, 'live-eva.png') });
    });
  },

  async pages() {
    await withServe([], async (s, open) => {
      const a = await open();
      a.evaluate(() => window.kestrex.live.send('key K'));
      await until(() => s.out.includes('Tank-start.wav'), 5000, 'the start wave');
      const b = await open();
      // The second page drives: both see the rover go.
      await b.evaluate(() => window.kestrex.live.send('throttle main 1'));
      await sleep(1500);
      await b.evaluate(() => window.kestrex.live.send('yaw 1'));
      await sleep(500);
      await b.evaluate(() => window.kestrex.live.send('pause'));
      await until(async () => (await a.evaluate(() => window.kestrex.live.status().paused)) &&
        (await b.evaluate(() => window.kestrex.live.status().paused)), 3000, 'both pages to see the pause');
      await sleep(300);
      const [ka, kb] = [await a.evaluate(() => window.kestrex.replay.lastStep), await b.evaluate(() => window.kestrex.replay.lastStep)];
      expect(ka === kb && ka > 50, `the pages stand at steps ${ka} and ${kb}`);
      const [sa, sb] = [await state(a, 'Rover1'), await state(b, 'Rover1')];
      expect(sa.pos[2] > 5, `the rover did not move: ${JSON.stringify(sa.pos)}`);
      expect(JSON.stringify(sa.pos) === JSON.stringify(sb.pos) && sa.heading === sb.heading,
        `the pages show the rover at ${JSON.stringify(sa.pos)} heading ${sa.heading} and ${JSON.stringify(sb.pos)} heading ${sb.heading}`);
      const pagesSeen = await a.evaluate(() => window.kestrex.live.status().pages);
      expect(pagesSeen === 2, `the status says ${pagesSeen} pages`);
      await a.evaluate(() => window.kestrex.live.send('resume'));
      await b.close();
      await until(async () => (await a.evaluate(() => window.kestrex.live.status().pages)) === 1, 3000, 'one page left');
      const after = await a.evaluate(() => window.kestrex.replay.lastStep);
      await sleep(300);
      expect(await a.evaluate(() => window.kestrex.replay.lastStep) > after, 'the world stopped when a page closed');
    });
  },

  async bad() {
    await withServe([], async (s, open) => {
      const a = await open(), b = await open();
      await sleep(300);
      const linesBefore = s.lines().length;
      // The server answers what it cannot read as it comes; an input it can read but the world
      // cannot carry out (focus Nobody) is answered by the world's thread, between two steps, so
      // it goes last for the answers to come in the order sent.
      const inputs = [
        ['save owned.scn', 'unknown input: save'],
        ['key F13', 'bad key: F13'],
        ['throttle main 7', 'level 7 is outside 0 to 1'],
        ['x'.repeat(5000), 'input too long: 5000 bytes'],
        ['{"key":"K"}', 'unknown input'],
        ['focus Nobody', 'no vessel Nobody'],
      ];
      for (const [text] of inputs) await a.evaluate((t) => window.kestrex.live.send(t), text);
      const errors = await until(async () => {
        const e = await a.evaluate(() => window.kestrex.live.errors());
        return e.length >= inputs.length ? e : null;
      }, 5000, 'the errors').catch(() => []);
      inputs.forEach(([text, reason], i) => expect(errors[i] && errors[i].includes(reason), `"${text.slice(0, 20)}" was answered ${JSON.stringify(errors[i])}`));
      await a.bringToFront();  // a page in the background draws nothing
      const shown = await until(() => a.evaluate(() => document.getElementById('live-error').textContent), 3000, 'the error on the page').catch(() => '');
      expect(shown.includes('no vessel Nobody (“focus Nobody”)'), `the page shows the error "${shown}"`);
      await sleep(300);
      expect(s.lines().length === linesBefore, `bad inputs printed ${JSON.stringify(s.lines().slice(linesBefore))}`);
      expect(!existsSync(join(work, 'owned.scn')), 'a page saved a file');
      expect((await b.evaluate(() => window.kestrex.live.errors())).length === 0, 'the other page got errors');
      // The page that erred still drives.
      await a.evaluate(() => window.kestrex.live.send('key S'));
      await until(() => s.out.includes('debug "2 souls aboard ship Rover1, 0 seats available"'), 5000, 'the ship information');
    });
  },

  async clock() {
    await withServe([], async (s, open) => {
      const page = await open();
      await page.screenshot({ path: join(work, 'live-at-open.png') });
      const read = () => page.evaluate(() => ({ clock: parseFloat(document.getElementById('clock').textContent),
        world: window.kestrex.live.status().time, state: document.getElementById('live-state').textContent }));
      // The clock shows at each frame drawn, and a software renderer on a busy machine may draw
      // only a few a second: the clock must have moved on by most of the wall time, and come
      // within half a second of the world's at some frame of the next few seconds.
      const a = await read();
      await sleep(3000);
      let b = await read();
      console.log(`the clock went from ${a.clock} to ${b.clock} s while the world went from ${a.world} to ${b.world} s`);
      expect(b.clock - a.clock > 2, `in 3 s the page's clock went from ${a.clock} to ${b.clock} s`);
      for (const end = Date.now() + 5000; Math.abs(b.clock - b.world) >= 0.5 && Date.now() < end;) {
        await sleep(50);
        b = await read();
      }
      expect(Math.abs(b.clock - b.world) < 0.5, `the page shows ${b.clock} s, the world is at ${b.world} s`);
      expect(b.state === 'live · 1× real time', `the page says "${b.state}"`);
      // Paused, the clock stands where the world stands.
      await page.keyboard.press('Space');
      await until(() => page.evaluate(() => window.kestrex.live.status().paused), 3000, 'the pause');
      await sleep(300);
      const c = await read();
      await sleep(1000);
      const d = await read();
      expect(d.clock === c.clock && Math.abs(d.clock - d.world) < 0.03, `paused, the clock went from ${c.clock} to ${d.clock} s, the world stands at ${d.world} s`);
    });
  },

  async keys() {
    await withServe([], async (s, open) => {
      const page = await open();
      const sent = () => page.evaluate(() => window.kestrex.live.sent());
      const pressAfter = async (control, key, wanted) => {
        await page.click(control);
        if (/focus|speed/.test(control)) await page.keyboard.press('Escape');  // the list opened
        const before = (await sent()).length;
        await page.keyboard.press(key);
        await sleep(100);
        const now = (await sent()).slice(before);
        expect(now.includes(wanted), `after clicking ${control}, ${key} sent ${JSON.stringify(now)}, not "${wanted}"`);
      };
      await pressAfter('#drive-focus', 'KeyK', 'key K');
      await until(() => s.out.includes('Tank-start.wav'), 5000, 'K to start the engine');
      await sleep(500);
      // Held Up after the yaw slider drives the rover, and leaves the slider where it was.
      await page.click('#drive-yaw');
      await page.keyboard.down('ArrowUp');
      await sleep(1500);
      await page.keyboard.up('ArrowUp');
      const rover = await state(page, 'Rover1');
      expect(rover.airspeed > 1, `after the yaw slider, Up held drove the rover to ${rover.airspeed} m/s`);
      expect(await page.evaluate(() => document.getElementById('drive-yaw').value) === '0', 'Up moved the yaw slider');
      for (const control of ['#drive-main', '#drive-retro', '#speed', '#camera', '#drive-keys button[data-key="S"]', '#view']) {
        await pressAfter(control, 'KeyG', 'key G');
      }
      await pressAfter('#drive-yaw', 'F1', 'key 0x3B');
      // Space after the play button: the button paused the world, space resumes it.
      await page.click('#play');
      await until(() => page.evaluate(() => window.kestrex.live.status().paused), 3000, 'the button to pause');
      await page.keyboard.press('Space');
      await until(() => page.evaluate(() => !window.kestrex.live.status().paused), 3000, 'space to resume').catch((e) => failures.push(e.message));
      await sleep(300);
      const errors = await page.evaluate(() => window.kestrex.live.errors());
      expect(errors.length === 0, `the server refused ${JSON.stringify(errors)}`);
      await page.screenshot({ path: join(work, 'live-keys.png') });
    });
  },

  async crowd() {
    await withServe([], async (s, open) => {
      const port = Number(new URL(s.url).port);
      // A few more than the server takes at once, then a new one every 20 ms, 400 at most.
      const idle = [];
      const more = () => {
        const c = connect({ host: '127.0.0.1', port });
        c.on('error', () => {});
        idle.push(c);
      };
      for (let i = 0; i < 80; i++) more();
      const renew = setInterval(() => { if (idle.length < 400) more(); }, 20);
      try {
        await sleep(300);
        const page = await open();
        await page.evaluate(() => window.kestrex.live.send('key A'));
        await until(() => s.out.includes('debug "Airlock is now open"'), 5000, 'the airlock text');
      } finally {
        clearInterval(renew);
        for (const c of idle) c.destroy();
      }
      expect(/connections from 127\.0\.0\.1 that send no request are closed: at most 8 may wait at once/.test(s.err),
        `serve did not say what it did of the crowd: ${s.err}`);
    });
  },

  async stop() {
    await withServe(['--record', 'live.kxr'], async (s, open) => {
      const page = await open();
      await page.evaluate(() => window.kestrex.live.send('key K'));
      await until(() => s.out.includes('Tank-start.wav'), 5000, 'the start wave');
      await sleep(500);
      const asked = Date.now();
      s.child.kill('SIGINT');
      const exit = await s.exited;
      expect(exit.code === 130, `serve ended with ${JSON.stringify(exit)}, not 130 (128 + SIGINT): ${s.err}`);
      expect(/stopped by SIGINT at \d+\.\d+ s/.test(s.err), `serve did not say the signal stopped it: ${s.err}`);
      expect(exit.at - asked < 1000, `serve took ${exit.at - asked} ms to stop`);
      const closed = await until(() => page.evaluate(() => window.kestrex.live.closed()), 3000, 'the socket to close').catch(() => null);
      expect(closed && closed.code === 1001, `the page's socket closed with ${JSON.stringify(closed)}`);
      const ended = await page.evaluate(() => window.kestrex.replay.ended);
      expect(ended, 'the page did not hear the run end');
      const shown = await page.evaluate(() => document.getElementById('live-state').textContent);
      expect(/disconnected/.test(shown), `the page says "${shown}" once the server stopped`);
      execFileSync(sim, ['view', join(work, 'live.kxr'), '-o', join(work, 'live.html')], { stdio: 'ignore' });
    });
    // The recording views: the replay page shows the run's lines and the rover.
    const browser = await launch(puppeteer);
    try {
      const { page, log } = await openPage(browser, join(work, 'live.html'));
      const events = await page.evaluate(() => { window.kestrex.seek(1e9); return window.kestrex.events(); });
      expect(events.some((l) => l.includes('Tank-start.wav')), `the replay's events are ${JSON.stringify(events)}`);
      // The input the page sent is among the replay's events, before the wave it set off.
      const inputs = await page.evaluate(() => window.kestrex.inputs());
      expect(inputs.length === 1 && / input key K · engine start$/.test(inputs[0]), `the replay's inputs are ${JSON.stringify(inputs)}`);
      expect(await page.evaluate(() => !!window.kestrex.vesselState('Rover1')), 'the replay has no Rover1');
      const status = await page.evaluate(() => window.kestrex.replay.status);
      expect(status === 130, `the recording's end record holds the status ${status}, not 130`);
      expect(log.errors.length === 0, `the replay logged errors: ${log.errors.join(' | ')}`);
    } finally {
      await browser.close();
    }
  },
};

if (!checks[check]) {
  console.error(`usage: node live_test.mjs ${Object.keys(checks).join('|')} WORK SIM SCENARIO`);
  process.exit(2);
}
// Before any server starts: a test skipped here has started nothing.
const puppeteer = await requireBrowser();
try {
  await checks[check]();
} catch (e) {
  failures.push(e.stack || String(e));
}
for (const f of failures) console.error(`FAILED: ${f}`);
console.log(failures.length ? `live ${check}: ${failures.length} failed` : `live ${check}: passed`);
process.exit(failures.length ? 1 : 0);
