// No process of a browser test outlives it: the live page's test is run where it must skip (no
// chromium on PATH) and where it fails once its server is up (a "chromium" that does not
// start), and afterwards no process that names the test's folder is left running.
//
//   node leftover_test.mjs WORK SIM SCENARIO
//
// Exit status 0 passed, 1 failed, 77 skipped (a system without /proc).
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { SKIP } from './browser.mjs';

const [workBase, sim, scenario] = process.argv.slice(2);
const here = fileURLToPath(new URL('.', import.meta.url));
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };

if (!existsSync('/proc/self/cmdline')) {
  console.log('SKIPPED: no /proc to look for processes in');
  process.exit(SKIP);
}

// The processes whose command line names `part`, but this one.
function processesNaming(part) {
  const found = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name) || Number(name) === process.pid) continue;
    let line = '';
    try {
      line = readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0').join(' ');
    } catch (e) {
      continue;  // ended meanwhile
    }
    if (line.includes(part)) found.push({ pid: Number(name), line });
  }
  return found;
}

const cases = [
  { what: 'skipped', env: { PATH: join(workBase, 'no-programs') }, status: SKIP },
  { what: 'failed', env: { PATH: process.env.PATH, KESTREX_CHROMIUM: '/bin/false' }, status: 1 },
];
for (const c of cases) {
  const work = join(workBase, `leftover-${c.what}`);
  rmSync(work, { recursive: true, force: true });
  mkdirSync(join(workBase, 'no-programs'), { recursive: true });
  const env = { ...process.env, ...c.env };
  if (!c.env.KESTREX_CHROMIUM) delete env.KESTREX_CHROMIUM;
  const run = spawnSync(process.execPath, [join(here, 'live_test.mjs'), 'drive', work, sim, scenario],
    { env, encoding: 'utf8', timeout: 120000 });
  expect(run.status === c.status, `${c.what}: live_test exited with ${run.status}, not ${c.status}: ${run.stdout}${run.stderr}`);
  const left = processesNaming(work);
  expect(left.length === 0, `${c.what}: still running: ${left.map((p) => `${p.pid} ${p.line}`).join('; ')}`);
  for (const p of left) {
    try { process.kill(p.pid, 'SIGKILL'); } catch (e) { /* gone */ }
  }
}
for (const f of failures) console.error(`FAILED: ${f}`);
console.log(failures.length ? `leftover: ${failures.length} failed` : 'leftover: passed');
process.exit(failures.length ? 1 : 0);
