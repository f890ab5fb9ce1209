// Makes what the browser tests look at: a fresh root, the demo run with its recording, its
// output and the host's group poses at the tests' moments (kestrex_host_poses), and its page;
// the page of a rover that only turns its turret (turret.script), for the screenshots; and the
// page of a fleet of 100 rovers driving circles, for playing at real time and for the labels.
//
//   node prepare.mjs SIM HOST_POSES WORK SCENARIO SCRIPT
//
// Cross-built programs run under the emulator that KESTREX_EMULATOR names, when it is set.
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { MOMENTS } from './moments.mjs';

const [sim, hostPoses, work, scenario, script] = process.argv.slice(2);
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });
const emulator = process.env.KESTREX_EMULATOR;
const run = (program, args) => execFileSync(emulator || program, emulator ? [program, ...args] : args,
  { cwd: work, stdio: ['ignore', 'pipe', 'inherit'] });
run(sim, ['init', join(work, 'root')]);
run(hostPoses, [scenario, script, join(work, 'root'), join(work, 'run.kxr'), join(work, 'output.txt'),
  join(work, 'poses.jsonl'), ...MOMENTS.map(String)]);
run(sim, ['view', join(work, 'run.kxr'), '-o', join(work, 'page.html')]);
const here = new URL('.', import.meta.url).pathname;
run(sim, ['run', scenario, '--script', join(here, 'turret.script'), '--root', join(work, 'root'), '--record', join(work, 'turret.kxr')]);
run(sim, ['view', join(work, 'turret.kxr'), '-o', join(work, 'turret.html')]);
// The fleet: on a 30 m grid, each started and driven in a wide circle for 20 s.
const FLEET = 100, side = Math.ceil(Math.sqrt(FLEET));
let scn = 'BEGIN_DESC\nA fleet of rovers driving circles.\nEND_DESC\nBEGIN_SHIPS\n', fleetScript = '';
for (let i = 0; i < FLEET; i++) {
  scn += `R${i}:KESTREX1\n  STATUS Landed\n  POS ${(i % side) * 30} ${Math.floor(i / side) * 30}\n  HEADING ${(i * 37) % 360}\nEND\n`;
  fleetScript += `0 focus R${i}\n0 key K\n0 throttle main 1\n0 yaw ${i % 2 ? 0.3 : -0.3}\n`;
}
writeFileSync(join(work, 'fleet.scn'), scn + 'END_SHIPS\n');
writeFileSync(join(work, 'fleet.script'), fleetScript + '20 end\n');
run(sim, ['run', join(work, 'fleet.scn'), '--script', join(work, 'fleet.script'), '--root', join(work, 'root'), '--record', join(work, 'fleet.kxr')]);
run(sim, ['view', join(work, 'fleet.kxr'), '-o', join(work, 'fleet.html')]);
writeFileSync(join(work, 'prepared'), 'ok\n');
