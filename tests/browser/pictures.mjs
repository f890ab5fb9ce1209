// Takes the README's pictures of a replay page in headless Chromium: the rover driving, the
// turret and gun turned, the beam on, an astronaut beside the open hatch.
//
//   node pictures.mjs PAGE.html FOLDER
import { join } from 'node:path';
import { launch, loadPuppeteer, openPage } from './browser.mjs';

const [file, folder] = process.argv.slice(2);
// name, time (s), the vessel looked at, then the camera: azimuth (degrees from south, towards
// east), elevation (degrees) and distance (m)
const PICTURES = [
  ['replay-driving.png', 3.0, 'Rover1', 220, 18, 22],
  ['replay-turret-gun.png', 16.0, 'Rover1', 330, 14, 20],
  ['replay-beam.png', 16.06, 'Rover1', 20, 22, 21],
  ['replay-eva.png', 21.0, 'UMmu_Capt-Ivan_Selby', 300, 38, 19],
];

const puppeteer = await loadPuppeteer();
const browser = await launch(puppeteer, { width: 1280, height: 760 });
const { page, log } = await openPage(browser, file);
for (const [name, t, vessel, azimuth, elevation, distance] of PICTURES) {
  await page.evaluate((t, vessel, a, e, d) => {
    const k = window.kestrex;
    k.setFollow(false);
    k.seek(t);
    k.select(vessel);
    k.lookAt(vessel, a, e, d);
  }, t, vessel, azimuth, elevation, distance);
  await page.screenshot({ path: join(folder, name) });
  console.log(`${name}: ${t} s`);
}
await browser.close();
if (log.errors.length) {
  console.error(`the page logged errors: ${log.errors.join(' | ')}`);
  process.exit(1);
}
