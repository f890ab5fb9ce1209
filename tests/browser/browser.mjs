// Opens a page in headless Chromium from the system (never a downloaded browser), driven by
// puppeteer-core: the flags this machine's closed network needs, a fresh profile, and a record
// of every request and every console error the page makes.
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));

// What a test starts ends with it, however the test ends (passed, failed, skipped or stopped by
// a signal): each child given to track is killed when the test's process exits.
const children = new Set();
export function track(child) {
  children.add(child);
  child.on('exit', () => children.delete(child));
  return child;
}
function endChildren() {
  for (const child of children) {
    try { child.kill('SIGKILL'); } catch (e) { /* gone already */ }
  }
}
process.on('exit', endChildren);
for (const [signal, number] of [['SIGINT', 2], ['SIGTERM', 15]]) {
  process.on(signal, () => { endChildren(); process.exit(128 + number); });
}

// puppeteer-core as the replay page's packages installed it (web/node_modules).
export async function loadPuppeteer() {
  const require = createRequire(join(here, '..', '..', 'web', 'package.json'));
  let path;
  try {
    path = require.resolve('puppeteer-core');
  } catch (e) {
    skip('puppeteer-core is not installed in web/ (run scripts/setup.sh)');
  }
  return (await import(pathToFileURL(path).href)).default;
}

// The chromium to use: KESTREX_CHROMIUM, else the first of the usual names on PATH; null when
// there is none.
export function findChromium() {
  if (process.env.KESTREX_CHROMIUM) return process.env.KESTREX_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim() || null;
    } catch (e) {
      // not this one
    }
  }
  return null;
}

// A test that cannot run here says why and exits with ctest's skip code.
export const SKIP = 77;
export function skip(reason) {
  console.log(`SKIPPED: ${reason}`);
  process.exit(SKIP);
}

// What a browser test needs, checked before it starts anything: puppeteer-core and chromium.
// Skips the test when either is missing; otherwise gives puppeteer.
export async function requireBrowser() {
  const puppeteer = await loadPuppeteer();
  if (!findChromium()) skip(NO_CHROMIUM);
  return puppeteer;
}
const NO_CHROMIUM = 'no chromium on PATH (install the Debian package chromium, or set KESTREX_CHROMIUM)';

export async function launch(puppeteer, { width = 1280, height = 800, args: extra = [] } = {}) {
  const executablePath = findChromium();
  if (!executablePath) skip(NO_CHROMIUM);
  const profile = mkdtempSync(join(tmpdir(), 'kestrex-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--autoplay-policy=no-user-gesture-required', '--hide-scrollbars', '--mute-audio',
    `--user-data-dir=${profile}`, `--window-size=${width},${height}`, ...extra,
  ];
  // Chromium refuses to start as root with its sandbox; users are not root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath, args, headless: true, defaultViewport: { width, height },
    protocolTimeout: 600000 });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// Opens a local file (or a page served here, by its http address) at `hash` ("#t=5") and waits
// for the page to say it is ready; `log` gets every request URL, every console error or page
// error, and the console's warnings when it has a list for them.
export async function openPage(browser, file, log = { requests: [], errors: [] }, hash = '') {
  const page = await browser.newPage();
  page.on('request', (r) => log.requests.push(r.url()));
  page.on('console', (m) => {
    if (m.type() === 'error') log.errors.push(m.text());
    if (m.type() === 'warn' && log.warnings) log.warnings.push(m.text());
  });
  page.on('pageerror', (e) => log.errors.push(String(e)));
  page.on('requestfailed', (r) => log.errors.push(`request failed: ${r.url()}`));
  await page.goto((/^http:/.test(file) ? file : pathToFileURL(file).href) + hash, { waitUntil: 'load' });
  await page.waitForSelector('body[data-ready="true"]', { timeout: 300000 });
  return { page, log };
}
