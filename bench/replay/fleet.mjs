// The replay benchmarks' fleet: N rovers 30 m apart on a grid, each started, its turret turning,
// and driven in a wide circle until `seconds`. Writes NAME.scn and NAME.script into `work`.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

export function writeFleet(work, name, n, seconds) {
  const side = Math.ceil(Math.sqrt(n));
  let scn = 'BEGIN_DESC\nA fleet of rovers driving circles.\nEND_DESC\nBEGIN_SHIPS\n';
  let script = '';
  for (let i = 0; i < n; i++) {
    scn += `R${i}:KESTREX1\n  STATUS Landed\n  POS ${(i % side) * 30} ${Math.floor(i / side) * 30}\n  HEADING ${(i * 37) % 360}\nEND\n`;
    script += `0 focus R${i}\n0 key K\n0 key 8\n0 throttle main 1\n0 yaw ${i % 2 ? 0.3 : -0.3}\n`;
  }
  scn += 'END_SHIPS\n';
  script += `${seconds} end\n`;
  const scenario = join(work, `${name}.scn`), scriptFile = join(work, `${name}.script`);
  writeFileSync(scenario, scn);
  writeFileSync(scriptFile, script);
  return { scenario, script: scriptFile };
}
