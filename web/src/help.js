// The page's help: every key and mouse action of the page, and on a live page the vehicle's
// keys by name, in an overlay that `?` (or the timeline's ? button) opens and closes; Escape
// or a click outside it closes it too.
import { MODULE_KEYS } from './live.js';

const PAGE = [
  ['Space', 'play or pause'],
  ['← →', 'one step back or ahead (paused)'],
  ['Shift ← →', 'fifty steps back or ahead'],
  ['F', 'camera: follow, then chase (behind the vessel), then free'],
  ['?', 'this help'],
];
const LIVE_PAGE = [
  ['Space', 'pause or resume the world'],
  ['F', 'camera: follow, then chase (behind the vessel), then free'],
  ['?', 'this help'],
];
const MOUSE = [
  ['Drag', 'turn the camera round what it looks at'],
  ['Right drag, Shift drag', 'move the camera sideways'],
  ['Wheel, pinch', 'zoom in and out (kept when the camera mode changes)'],
  ['Click a vessel', 'show it in the panel and follow it'],
  ['Click an event', 'go to its moment and open it to its full text'],
  ['Click a mark on the timeline', 'go to its moment'],
];
const DRIVE = [
  ['Keypad + −', 'main or retro throttle a tenth up or down'],
  ['Keypad *', 'throttle off'],
  ['↑ ↓ (held)', 'full ahead or full back'],
  ['← → or keypad 1 3 (held)', 'yaw left or right'],
];

export class Help {
  constructor(doc, live) {
    this.doc = doc;
    const box = doc.createElement('div');
    box.id = 'help';
    box.hidden = true;
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-label', 'Keys and mouse');
    const card = doc.createElement('div');
    card.className = 'help-card';
    const title = doc.createElement('h2');
    title.textContent = 'Keys and mouse';
    const close = doc.createElement('button');
    close.className = 'help-close';
    close.textContent = '×';
    close.title = 'Close (Escape)';
    close.addEventListener('click', () => this.toggle(false));
    title.append(close);
    card.append(title);
    const table = (caption, rows) => {
      const t = doc.createElement('table');
      const c = doc.createElement('caption');
      c.textContent = caption;
      t.append(c);
      for (const [key, what] of rows) {
        const tr = doc.createElement('tr');
        const th = doc.createElement('th');
        const kbd = doc.createElement('kbd');
        kbd.textContent = key;
        th.append(kbd);
        const td = doc.createElement('td');
        td.textContent = what;
        tr.append(th, td);
        t.append(tr);
      }
      card.append(t);
    };
    table('The page', live ? LIVE_PAGE : PAGE);
    table('Mouse', MOUSE);
    // "Engine start" as "engine start", but "EVA" as it is.
    const lower = (what) => (/^[A-Z][a-z]/.test(what) ? what.charAt(0).toLowerCase() + what.slice(1) : what);
    const vehicle = MODULE_KEYS.map(([, word, what]) => [word === 'ESC' ? 'Esc' : word, lower(what)]);
    if (live) {
      table('The vehicle (sent to the vessel in focus)', [...vehicle, ...DRIVE]);
    } else {
      table('The vehicle\'s keys (as inputs in the events)', vehicle);
    }
    box.append(card);
    box.addEventListener('click', (e) => { if (e.target === box) this.toggle(false); });
    doc.getElementById('app').append(box);
    this.box = box;

    const button = doc.createElement('button');
    button.id = 'help-button';
    button.textContent = '?';
    button.title = 'Keys and mouse (?)';
    button.setAttribute('aria-label', 'Help: keys and mouse');
    button.addEventListener('click', () => this.toggle());
    doc.getElementById('timeline').append(button);

    // Before the page's other keys: ? is the help's, and Escape closes it while it is open
    // (and reaches nothing else then, a live vehicle's eject included).
    window.addEventListener('keydown', (e) => {
      const typing = e.target && (e.target.tagName === 'TEXTAREA' || (e.target.tagName === 'INPUT' && e.target.type === 'text'));
      if (typing || e.ctrlKey || e.metaKey || e.altKey) return;
      if (e.key === '?') { e.preventDefault(); e.stopImmediatePropagation(); this.toggle(); }
      else if (e.key === 'Escape' && this.open) { e.preventDefault(); e.stopImmediatePropagation(); this.toggle(false); }
    }, true);
  }
  get open() { return !this.box.hidden; }
  toggle(on = !this.open) { this.box.hidden = !on; }
}
