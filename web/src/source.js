// Where a page's records come from. A source's start(replay) hands the replay the bytes of the
// recording (docs/recording.md) with replay.append(bytes), once or piece by piece as they come;
// `live` says whether more may follow. A source may instead have load(replay, progress), which
// reads it all, returning a promise, and tells progress(fraction, bytes, totalBytes) how far.
// The replay reads a file and a stream alike.
//
//   - EmbeddedSource: the recording kestrex-sim view put into the page, base64 in the script
//     element #kestrex-recording.
//   - LiveSource (live.js): the page kestrex-sim serve serves, whose script element
//     #kestrex-live names the socket that streams the running world's records.
//   - A page may also set window.KESTREX_SOURCE to a source of its own before this bundle runs.
import { LiveSource } from './live.js';
import { decodeBase64, ElementText, readBase64 } from './loader.js';

export class EmbeddedSource {
  constructor(element) {
    this.element = element;
    this.live = false;
  }
  start(replay) {
    replay.append(decodeBase64(this.element.textContent.trim()));
  }
  // The same, a slice at a time (loader.js); the element, and with it the page's copy of the
  // text, goes once it is read.
  async load(replay, progress) {
    const text = new ElementText(this.element);
    const total = Math.floor((text.length * 3) / 4);
    await readBase64(text, replay, (fraction, bytes) => progress(fraction, bytes, total));
    this.element.remove();
  }
}

// The page's source: one set by the page, else the embedded recording; null when there is none.
export function findSource(doc) {
  if (window.KESTREX_SOURCE) return window.KESTREX_SOURCE;
  const live = doc.getElementById('kestrex-live');
  if (live) return new LiveSource(JSON.parse(live.textContent));
  const element = doc.getElementById('kestrex-recording');
  return element ? new EmbeddedSource(element) : null;
}
