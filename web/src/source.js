// Where a page's records come from. A source's start(replay) hands the replay the bytes of the
// recording (docs/recording.md) with replay.append(bytes), once or piece by piece as they come;
// `live` says whether more may follow. The replay reads a file and a stream alike.
//
//   - EmbeddedSource: the recording kestrex-sim view put into the page, base64 in the script
//     element #kestrex-recording.
//   - LiveSource (live.js): the page kestrex-sim serve serves, whose script element
//     #kestrex-live names the socket that streams the running world's records.
//   - A page may also set window.KESTREX_SOURCE to a source of its own before this bundle runs.
import { LiveSource } from './live.js';

function decodeBase64(text) {
  // The browser's own decoder passes over white space by itself.
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text.trim());
  const binary = atob(text.replace(/\s+/g, ''));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export class EmbeddedSource {
  constructor(element) {
    this.element = element;
    this.live = false;
  }
  start(replay) {
    replay.append(decodeBase64(this.element.textContent));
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
