// The recorded sounds through the browser's audio, in step with the replay: each wave a buffer
// decoded from the recording, a looping wave at its recorded volume and frequency (so the
// engine's pitch follows the speed), a one-shot wave from where it had got to.
//
// The sound add-on's frequency is the rate in samples per second the wave is played at (0: the
// wave's own, as its header gives it); volume is 0 to 255.
import { waveRate } from './wave.js';

export class Audio {
  constructor(replay) {
    this.replay = replay;
    this.context = null;
    this.buffers = new Map();  // file -> {buffer, rate} (or null while decoding)
    this.voices = new Map();   // "id:wave" -> {source, gain, file, since}
    this.enabled = false;
    this.master = null;
  }

  // Browsers start audio only after a user gesture; the page calls this from one.
  async enable() {
    if (!this.context) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return false;
      this.context = new Context();
      this.master = this.context.createGain();
      this.master.gain.value = 0.6;
      this.master.connect(this.context.destination);
    }
    if (this.context.state === 'suspended') await this.context.resume();
    this.enabled = true;
    for (const [file, bytes] of this.replay.waves) this.decode(file, bytes);
    return true;
  }

  disable() {
    this.enabled = false;
    this.silence();
  }

  decode(file, bytes) {
    if (this.buffers.has(file)) return;
    this.buffers.set(file, null);
    const rate = waveRate(bytes);
    this.context.decodeAudioData(bytes.slice().buffer).then(
      (buffer) => this.buffers.set(file, { buffer, rate: rate || buffer.sampleRate }),
      () => this.buffers.delete(file));
  }

  silence() {
    for (const v of this.voices.values()) this.stopVoice(v);
    this.voices.clear();
  }

  stopVoice(v) {
    try { v.source.stop(); } catch (e) { /* already ended */ }
    v.source.disconnect();
    v.gain.disconnect();
  }

  // Makes what plays match the waves playing at `step`, heard from near `listener` (a vessel
  // id whose sounds are loudest); `rate` is the replay speed, `playing` whether time runs.
  update(step, rate, playing, listener, distanceOf) {
    if (!this.enabled || !this.context) return;
    if (!playing || rate > 2) { this.silence(); return; }
    const wanted = new Map();
    for (const s of this.replay.soundsAt(step)) {
      const distance = s.id === listener ? 0 : distanceOf(s.id);
      if (distance > 150) continue;
      wanted.set(s.id + ':' + s.wave, { ...s, distance });
    }
    for (const [key, v] of this.voices) {
      const w = wanted.get(key);
      if (!w || w.since !== v.since || w.file !== v.file) { this.stopVoice(v); this.voices.delete(key); }
    }
    for (const [key, w] of wanted) {
      // A wave that came after sound was switched on (a live world loads them as it goes).
      if (!this.buffers.has(w.file) && this.replay.waves.has(w.file)) this.decode(w.file, this.replay.waves.get(w.file));
      const decoded = this.buffers.get(w.file);
      if (!decoded) continue;
      const { buffer } = decoded;
      // The wave's pitch against its own: 1 plays it as recorded.
      const base = w.frequency > 0 ? w.frequency / decoded.rate : 1;
      let v = this.voices.get(key);
      if (!v) {
        const source = this.context.createBufferSource();
        source.buffer = buffer;
        source.loop = w.mode === 1;
        const gain = this.context.createGain();
        source.connect(gain).connect(this.master);
        // A one-shot wave joins where it has got to since it started, at its pitch.
        const offset = w.mode === 1 ? 0 : (step - w.since) * this.replay.dt * base;
        if (w.mode !== 1 && offset >= buffer.duration) continue;
        source.start(0, Math.max(0, offset));
        v = { source, gain, file: w.file, since: w.since };
        this.voices.set(key, v);
      }
      v.source.playbackRate.value = Math.min(16, Math.max(0.05, base * rate));
      v.gain.gain.value = Math.max(0, Math.min(255, w.volume)) / 255 / (1 + w.distance / 20);
    }
  }
}
