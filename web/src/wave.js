// The sample rate a RIFF WAVE file's header gives (its "fmt " chunk), or null when the bytes
// are no such file. A decoded AudioBuffer has the audio context's rate instead, so the sound
// add-on's frequency (samples per second to play the wave at) is taken over this one.
export function waveRate(bytes) {
  if (bytes.length < 12) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (at) => String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
  if (tag(0) !== 'RIFF' || tag(8) !== 'WAVE') return null;
  for (let at = 12; at + 8 <= bytes.length;) {
    const size = view.getUint32(at + 4, true);
    if (tag(at) === 'fmt ') {
      if (size < 16 || at + 16 > bytes.length) return null;
      const rate = view.getUint32(at + 12, true);
      return rate > 0 ? rate : null;
    }
    at += 8 + size + (size & 1);  // chunks are padded to an even length
  }
  return null;
}
