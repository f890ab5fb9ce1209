// The page's reader (web/src/recording.js) on both versions of the format: the version 1
// recording in fixtures/ and a version 2 recording of the same run, made here with kestrex-sim,
// give the same replay model, every value of every vessel at every step the same bits; and a
// recording of a version the page does not know is refused, saying which.
//
//   node versions.mjs SIM WORK
//
// A cross-built program runs under the emulator that KESTREX_EMULATOR names, when it is set.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join, resolve } from 'node:path';
import assert from 'node:assert/strict';

const here = new URL('.', import.meta.url).pathname;
const { Replay } = await import(join(here, '../../web/src/recording.js'));
const [sim, work] = process.argv.slice(2).map((p) => resolve(p));
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });
const emulator = process.env.KESTREX_EMULATOR;
const run = (args) => execFileSync(emulator || sim, emulator ? [sim, ...args] : args,
  { cwd: work, stdio: ['ignore', 'pipe', 'pipe'] });

// The root as the fixture's was laid out: by init, without the mesh and the waves.
const root = join(work, 'root');
run(['init', root]);
rmSync(join(root, 'Meshes', 'VORLIX1.msh'));
rmSync(join(root, 'Sound'), { recursive: true });
run(['run', join(here, '../../examples/demo.scn'), '--script', join(here, 'fixtures/drive.script'),
  '--root', root, '--record', join(work, 'drive-v2.kxr')]);

const load = (bytes) => { const r = new Replay(); r.append(bytes); return r; };
const v1 = load(new Uint8Array(readFileSync(join(here, 'fixtures/drive-v1.kxr'))));
const v2 = load(new Uint8Array(readFileSync(join(work, 'drive-v2.kxr'))));
assert.equal(v1.version, 1);
assert.equal(v2.version, 2);
assert.equal(v2.lastStep, v1.lastStep);
assert.equal(v2.vessels.length, v1.vessels.length);

let values = 0;
function same(a, b, what) {
  assert.equal(b.length, a.length, `${what}: entries`);
  for (let i = 0; i < a.length; i++) assert.equal(b.steps[i], a.steps[i], `${what}: step of entry ${i}`);
  for (let i = 0; i < a.length * a.width; i++) {
    assert.ok(Object.is(b.values[i], a.values[i]), `${what}: value ${i}: ${b.values[i]}, version 1 ${a.values[i]}`);
    values++;
  }
}
v1.vessels.forEach((a, id) => {
  const b = v2.vessels[id];
  same(a.position, b.position, `vessel ${id} position`);
  same(a.attitude, b.attitude, `vessel ${id} attitude`);
  same(a.airspeed, b.airspeed, `vessel ${id} airspeed`);
  same(a.mass, b.mass, `vessel ${id} mass`);
  assert.equal(b.animations.length, a.animations.length);
  a.animations.forEach((s, k) => same(s, b.animations[k], `vessel ${id} animation ${k}`));
});
// The rover moved and animated: the comparison is of values that changed.
assert.ok(v1.vessels[0].position.length > 400, 'the rover moves at every step');
assert.ok(values > 4000, `${values} values compared`);

// A later major version is refused by name.
const later = readFileSync(join(work, 'drive-v2.kxr'));
const text = later.toString('latin1').replace('"version":2', '"version":3');
assert.throws(() => load(new Uint8Array(Buffer.from(text, 'latin1'))), /version 3; this page reads versions 1 to 2/);

console.log(`versions: ${values} values the same in both versions`);
