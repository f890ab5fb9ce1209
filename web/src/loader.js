// Reads an embedded recording into the replay a slice at a time and gives the browser its
// thread back between slices, so that the page of a big run stays responsive and says how far
// it has read. The records are read by the replay as from any source (replay.append).

// Base64 characters decoded and read at a time (a multiple of 4: a slice ends on whole bytes).
export const SLICE_CHARS = 1 << 19;
// Slices read before the browser gets its thread back, at most this long.
const BUDGET_MS = 100;

export function decodeBase64(text) {
  // The browser's own decoder passes over white space by itself.
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
  const binary = atob(text.replace(/\s+/g, ''));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The next task, after the browser has had the chance to paint. A message rather than a timer:
// a tab in the background slows its timers to one a second, not its messages.
const channel = new MessageChannel();
const waiting = [];
channel.port1.onmessage = () => waiting.shift()();
const nextTask = () => new Promise((resolve) => { waiting.push(resolve); channel.port2.postMessage(0); });

// The text of a page's element, read a piece at a time from its text nodes, so that the whole of
// a big recording's text is never copied into one string.
export class ElementText {
  constructor(element) {
    this.nodes = [...element.childNodes].filter((n) => n.nodeType === 3);
    this.length = this.nodes.reduce((n, t) => n + t.length, 0);
  }
  slice(from, to) {
    let text = '', at = 0;
    for (const node of this.nodes) {
      const a = Math.max(from, at), b = Math.min(to, at + node.length);
      if (a < b) text += node.substringData(a - at, b - a);
      at += node.length;
      if (at >= to) break;
    }
    return text;
  }
}

// Reads the base64 text of a recording (`text`: length and slice(from, to), as a string has
// them) into `replay`; `progress(fraction, bytes)` hears how far after each run of slices. The
// text may hold white space only before and after the base64 (as kestrex-sim view writes it,
// it holds none).
export async function readBase64(text, replay, progress = () => {}) {
  let from = 0, to = text.length;
  while (from < to && /\s/.test(text.slice(from, from + 1))) from++;
  while (to > from && /\s/.test(text.slice(to - 1, to))) to--;
  let at = from, read = 0, begun = performance.now();
  while (at < to) {
    const end = Math.min(to, at + SLICE_CHARS);
    const bytes = decodeBase64(text.slice(at, end));
    read += bytes.length;
    replay.append(bytes);
    at = end;
    if (performance.now() - begun > BUDGET_MS && at < to) {
      progress((at - from) / (to - from), read);
      await nextTask();
      begun = performance.now();
    }
  }
  progress(1, read);
}

// The note shown while a recording is read: "Reading the recording… 40 % (94 of 234 MB)".
export class LoadingNote {
  constructor(doc) {
    this.box = doc.getElementById('loading');
    this.bar = doc.getElementById('loading-bar');
    this.text = doc.getElementById('loading-text');
  }
  show(fraction, bytes, totalBytes) {
    if (!this.box) return;
    this.box.hidden = false;
    const mb = (x) => (x / 1e6).toFixed(x < 1e7 ? 1 : 0);
    this.text.textContent = `Reading the recording… ${Math.floor(fraction * 100)} % (${mb(bytes)} of ${mb(totalBytes)} MB)`;
    this.bar.style.width = `${(fraction * 100).toFixed(1)}%`;
  }
  done() { if (this.box) this.box.hidden = true; }
}
