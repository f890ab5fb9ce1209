// Reads a recording (docs/recording.md, versions 1 and 2) record by record, from a file or a
// live stream alike, into a replay model that answers "what was the state at step s".
import { componentPlan } from './pose.js';

export const MAGIC = 'KXRECORD';
// The versions read: from OLDEST_VERSION to VERSION.
export const VERSION = 2;
export const OLDEST_VERSION = 1;

export const Kind = {
  header: 1, mesh: 2, wave: 3, vessel: 4, gone: 5, focus: 6, line: 7, frame: 8, sound: 9,
  crew: 10, end: 11, input: 12,
};
const FramePosition = 1, FrameAttitude = 2, FrameAnimations = 4, FrameAirspeed = 8, FrameMass = 16;
export const SoundAction = ['load', 'play', 'level', 'stop'];

const utf8 = new TextDecoder('utf-8');

// Version 2 writes a frame's numbers as the bits in which each differs from a prediction made
// of the two values written before it in the same place: 2 * last - before (for a float, in
// double and rounded to float once). The first value of a place is predicted as the bits 0 and
// stands as both earlier values; a prediction that is not finite is the bits 0 too.
class Track {
  constructor() { this.before = 0; this.last = 0; this.fresh = true; }
  took(v) { this.before = this.fresh ? v : this.last; this.last = v; this.fresh = false; }
}
const scratch = new DataView(new ArrayBuffer(8));

// The little-endian pieces of a binary payload.
class Cursor {
  constructor(bytes) {
    this.bytes = bytes;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.at = 0;
  }
  need(n) {
    if (this.at + n > this.bytes.length) throw new Error('a record is cut short');
  }
  u8() { this.need(1); return this.bytes[this.at++]; }
  u32() { this.need(4); const v = this.view.getUint32(this.at, true); this.at += 4; return v; }
  f32() { this.need(4); const v = this.view.getFloat32(this.at, true); this.at += 4; return v; }
  f64() { this.need(8); const v = this.view.getFloat64(this.at, true); this.at += 8; return v; }
  varint() {
    if (this.at < this.bytes.length && this.bytes[this.at] < 0x80) return this.bytes[this.at++];
    let v = 0, scale = 1;
    for (let i = 0; i < 10; i++) {
      const b = this.u8();
      v += (b & 0x7f) * scale;
      if (!(b & 0x80)) return v;
      scale *= 128;
    }
    throw new Error('a varint runs on');
  }
  zigzag() {
    const u = this.varint();
    return u % 2 === 0 ? u / 2 : -(u + 1) / 2;
  }
  // A varint of up to 64 bits, into this.lo and this.hi (unsigned 32 bits each).
  varint64() {
    let lo = 0, hi = 0;
    for (let shift = 0; shift < 70; shift += 7) {
      const b = this.u8();
      if (shift < 28) lo |= (b & 0x7f) << shift;
      else if (shift === 28) { lo |= (b & 0x0f) << 28; hi |= (b & 0x7f) >>> 4; }
      else hi |= (b & 0x7f) << (shift - 32);
      if (!(b & 0x80)) { this.lo = lo >>> 0; this.hi = hi >>> 0; return; }
    }
    throw new Error('a varint runs on');
  }
  // A double of version 2, against its track's prediction.
  f64Predicted(track) {
    this.varint64();
    let plo = 0, phi = 0;
    const p = track.fresh ? 0 : 2 * track.last - track.before;
    if (!track.fresh && Number.isFinite(p)) {
      scratch.setFloat64(0, p, true);
      plo = scratch.getUint32(0, true);
      phi = scratch.getUint32(4, true);
    }
    scratch.setUint32(0, (this.lo ^ plo) >>> 0, true);
    scratch.setUint32(4, (this.hi ^ phi) >>> 0, true);
    const v = scratch.getFloat64(0, true);
    track.took(v);
    return v;
  }
  // Likewise a float.
  f32Predicted(track) {
    const u = this.varint();
    if (u > 0xffffffff) throw new Error('a float of more than 32 bits');
    let pb = 0;
    const p = track.fresh ? 0 : Math.fround(2 * track.last - track.before);
    if (!track.fresh && Number.isFinite(p)) {
      scratch.setFloat32(0, p, true);
      pb = scratch.getUint32(0, true);
    }
    scratch.setUint32(0, (u ^ pb) >>> 0, true);
    const v = scratch.getFloat32(0, true);
    track.took(v);
    return v;
  }
  str() { const n = this.varint(); this.need(n); const s = utf8.decode(this.bytes.subarray(this.at, this.at + n)); this.at += n; return s; }
  take(n) { this.need(n); const b = this.bytes.subarray(this.at, this.at + n); this.at += n; return b; }
}

// Values that change at some steps: the steps in order, `width` numbers per step, kept in
// `Values` (Float32Array for what the recording holds in single precision: a big run's
// series are most of the page's memory).
export class Series {
  constructor(width, Values = Float64Array) {
    this.width = width;
    this.Values = Values;
    this.steps = new Uint32Array(16);
    this.values = new Values(16 * width);
    this.length = 0;
  }
  // Up to four values of a step (a later value of the same step replaces the earlier one). Read
  // for every entry of every frame: no array of arguments is made for it.
  push(step, a, b, c, d) {
    if (this.length > 0 && this.steps[this.length - 1] === step) this.length--;
    if (this.length === this.steps.length) this.grow();
    const w = this.width, at = this.length * w, values = this.values;
    this.steps[this.length++] = step;
    values[at] = a;
    if (w > 1) values[at + 1] = b;
    if (w > 2) values[at + 2] = c;
    if (w > 3) values[at + 3] = d;
  }
  grow(capacity = this.steps.length * 2) {
    const steps = new Uint32Array(capacity);
    steps.set(this.steps.subarray(0, Math.min(this.length, capacity)));
    this.steps = steps;
    const values = new this.Values(capacity * this.width);
    values.set(this.values.subarray(0, Math.min(this.length, capacity) * this.width));
    this.values = values;
  }
  // Gives back the room kept for more entries (once a recording is read whole).
  trim() { if (this.steps.length > this.length + 1) this.grow(Math.max(1, this.length)); }
  // The index of the last entry at or before `step`, or -1.
  index(step) {
    let lo = 0, hi = this.length - 1, found = -1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (this.steps[mid] <= step) { found = mid; lo = mid + 1; } else hi = mid - 1;
    }
    return found;
  }
  value(i, k = 0) { return this.values[i * this.width + k]; }
}

export class Vessel {
  constructor(id) {
    this.id = id;
    this.name = '';
    this.className = '';
    this.size = 1;
    this.born = 0;
    this.gone = Infinity;
    this.definitions = [];  // {step, meshes, animations, components, plan}
    this.position = new Series(3);
    this.attitude = new Series(4, Float32Array);
    this.animations = [];   // a Series(1) per animation index
    this.airspeed = new Series(1, Float32Array);
    this.mass = new Series(2, Float32Array);
    this.crew = [];         // {step, members}
  }
  definitionAt(step) {
    let d = this.definitions[0];
    for (const x of this.definitions) if (x.step <= step) d = x;
    return d;
  }
  aliveAt(step) { return step >= this.born && step < this.gone; }
  trim() {
    for (const s of [this.position, this.attitude, this.airspeed, this.mass, ...this.animations]) s.trim();
  }
}

export class Replay {
  constructor() {
    this.header = null;
    this.version = VERSION;
    this.dt = 0.02;
    this.meshes = new Map();   // name -> {name, groups: [{label, color, glow, glass, positions, normals, indices}]}
    this.waves = new Map();    // file -> Uint8Array
    this.vessels = [];         // by id
    this.lines = [];           // {step, text}
    this.inputs = [];          // {step, text}: the inputs carried out, in their words
    this.debug = new Series(1);  // the debug line's changes: index into debugTexts
    this.debugTexts = [];
    this.focus = new Series(1);
    this.sounds = [];          // {step, id, wave, action, file, mode, volume, frequency, reported}
    this.lastStep = 0;
    this.ended = false;
    this.status = null;
    this.pending = new Uint8Array(0);
    this.sawMagic = false;
    this.listeners = [];
    this.errors = [];
  }

  onChange(f) { this.listeners.push(f); }

  // Takes the next bytes of the recording; reads every whole record they complete.
  append(chunk) {
    let bytes = chunk;
    if (this.pending.length) {
      bytes = new Uint8Array(this.pending.length + chunk.length);
      bytes.set(this.pending);
      bytes.set(chunk, this.pending.length);
    }
    let at = 0;
    if (!this.sawMagic) {
      if (bytes.length < 8) { this.pending = bytes; return; }
      if (utf8.decode(bytes.subarray(0, 8)) !== MAGIC) throw new Error('not a Kestrex recording');
      this.sawMagic = true;
      at = 8;
    }
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    while (bytes.length - at >= 5) {
      const kind = bytes[at];
      const size = view.getUint32(at + 1, true);
      if (bytes.length - at - 5 < size) break;
      this.read(kind, bytes.subarray(at + 5, at + 5 + size));
      at += 5 + size;
    }
    this.pending = bytes.slice(at);
    for (const f of this.listeners) f(this);
  }

  vessel(id) {
    let v = this.vessels[id];
    if (!v) { v = new Vessel(id); this.vessels[id] = v; }
    return v;
  }

  read(kind, payload) {
    switch (kind) {
      case Kind.header: {
        const h = JSON.parse(utf8.decode(payload));
        if (h.format !== 'kestrex-recording' || !(h.version >= OLDEST_VERSION && h.version <= VERSION)) {
          throw new Error(`a recording of version ${h.version}; this page reads versions ${OLDEST_VERSION} to ${VERSION}`);
        }
        this.header = h;
        this.version = h.version;
        this.dt = h.dt;
        break;
      }
      case Kind.mesh: this.readMesh(new Cursor(payload)); break;
      case Kind.wave: {
        const c = new Cursor(payload);
        const file = c.str();
        this.waves.set(file, c.take(c.varint()).slice());
        break;
      }
      case Kind.vessel: {
        const d = JSON.parse(utf8.decode(payload));
        const v = this.vessel(d.id);
        if (!v.definitions.length) v.born = d.step;
        v.name = d.name;
        v.className = d.class;
        v.size = d.size;
        v.definitions.push({ step: d.step, meshes: d.meshes, animations: d.animations,
          components: d.components, plan: componentPlan(d.components) });
        this.reach(d.step);
        break;
      }
      case Kind.gone: { const d = JSON.parse(utf8.decode(payload)); this.vessel(d.id).gone = d.step; this.reach(d.step); break; }
      case Kind.focus: { const d = JSON.parse(utf8.decode(payload)); this.focus.push(d.step, d.id); this.reach(d.step); break; }
      case Kind.line: {
        const d = JSON.parse(utf8.decode(payload));
        this.lines.push({ step: d.step, text: d.text });
        const m = /^\S+ debug (".*")$/.exec(d.text);
        if (m) this.debug.push(d.step, this.debugTexts.push(JSON.parse(m[1])) - 1);
        this.reach(d.step);
        break;
      }
      case Kind.crew: { const d = JSON.parse(utf8.decode(payload)); this.vessel(d.id).crew.push({ step: d.step, members: d.members }); break; }
      case Kind.input: { const d = JSON.parse(utf8.decode(payload)); this.inputs.push({ step: d.step, text: d.input }); this.reach(d.step); break; }
      case Kind.end: { const d = JSON.parse(utf8.decode(payload)); this.ended = true; this.status = d.status; this.reach(d.step); break; }
      case Kind.frame:
        if (this.version >= 2) this.readFrame2(new Cursor(payload));
        else this.readFrame(new Cursor(payload));
        break;
      case Kind.sound: this.readSound(new Cursor(payload)); break;
      default: break;  // a kind of a later minor version
    }
  }

  reach(step) { if (step > this.lastStep) this.lastStep = step; }

  readMesh(c) {
    const name = c.str();
    const count = c.varint();
    const groups = [];
    for (let g = 0; g < count; g++) {
      const label = c.str();
      const color = [c.f32(), c.f32(), c.f32()];
      const flags = c.u8();
      const nv = c.varint(), nt = c.varint();
      const positions = new Float32Array(nv * 3), normals = new Float32Array(nv * 3);
      for (let i = 0; i < nv; i++) {
        for (let k = 0; k < 3; k++) positions[i * 3 + k] = c.f32();
        for (let k = 0; k < 3; k++) normals[i * 3 + k] = c.f32();
      }
      const indices = new Uint32Array(nt * 3);
      for (let i = 0; i < nt * 3; i++) indices[i] = c.u32();
      groups.push({ label, color, glow: !!(flags & 1), glass: !!(flags & 2), positions, normals, indices });
    }
    this.meshes.set(name, { name, groups });
  }

  // Frames are most of a recording: read with the view at hand rather than piece by piece.
  readFrame(c) {
    const step = c.varint();
    const count = c.varint();
    const view = c.view, bytes = c.bytes;
    for (let e = 0; e < count; e++) {
      const v = this.vessel(c.varint());
      const mask = c.u8();
      let at = c.at;
      const size = (mask & FramePosition ? 24 : 0) + (mask & FrameAttitude ? 16 : 0);
      if (at + size > bytes.length) throw new Error('a record is cut short');
      if (mask & FramePosition) {
        v.position.push(step, view.getFloat64(at, true), view.getFloat64(at + 8, true), view.getFloat64(at + 16, true));
        at += 24;
      }
      if (mask & FrameAttitude) {
        v.attitude.push(step, view.getFloat32(at, true), view.getFloat32(at + 4, true), view.getFloat32(at + 8, true), view.getFloat32(at + 12, true));
        at += 16;
      }
      c.at = at;
      if (mask & FrameAnimations) {
        const n = c.varint();
        for (let k = 0; k < n; k++) {
          const index = c.varint();
          while (v.animations.length <= index) v.animations.push(new Series(1));
          v.animations[index].push(step, c.f64());
        }
      }
      if (mask & FrameAirspeed) v.airspeed.push(step, c.f32());
      if (mask & FrameMass) v.mass.push(step, c.f32(), c.f32());
    }
    this.reach(step);
  }

  // A frame of version 2: ids as steps from the entry before, values against predictions.
  readFrame2(c) {
    const step = c.varint();
    const count = c.varint();
    let next = 0;
    for (let e = 0; e < count; e++) {
      const id = next + c.zigzag();
      if (!(id >= 0)) throw new Error('a frame entry of no vessel');
      next = id + 1;
      const v = this.vessel(id);
      const t = v.tracks || (v.tracks = {
        position: [new Track(), new Track(), new Track()],
        attitude: [new Track(), new Track(), new Track(), new Track()],
        states: [], speed: new Track(), masses: [new Track(), new Track()],
      });
      const mask = c.u8();
      if (mask & FramePosition) {
        const p = t.position;
        v.position.push(step, c.f64Predicted(p[0]), c.f64Predicted(p[1]), c.f64Predicted(p[2]));
      }
      if (mask & FrameAttitude) {
        const q = t.attitude;
        v.attitude.push(step, c.f32Predicted(q[0]), c.f32Predicted(q[1]), c.f32Predicted(q[2]), c.f32Predicted(q[3]));
      }
      if (mask & FrameAnimations) {
        const n = c.varint();
        for (let k = 0; k < n; k++) {
          const index = c.varint();
          while (v.animations.length <= index) v.animations.push(new Series(1));
          while (t.states.length <= index) t.states.push(new Track());
          v.animations[index].push(step, c.f64Predicted(t.states[index]));
        }
      }
      if (mask & FrameAirspeed) v.airspeed.push(step, c.f32Predicted(t.speed));
      if (mask & FrameMass) v.mass.push(step, c.f32Predicted(t.masses[0]), c.f32Predicted(t.masses[1]));
    }
    this.reach(step);
  }

  readSound(c) {
    const s = { step: c.varint(), id: c.varint(), wave: c.varint(), action: SoundAction[c.u8()] };
    if (s.action === 'load') s.file = c.str();
    else if (s.action === 'play') { s.mode = c.varint(); s.volume = c.zigzag(); s.frequency = c.zigzag(); }
    else if (s.action === 'level') { s.volume = c.zigzag(); s.frequency = c.zigzag(); }
    else if (s.action === 'stop') s.reported = c.u8() !== 0;
    else throw new Error('a sound record of no known action');
    this.sounds.push(s);
    this.reach(s.step);
  }

  // --- State at a step ---------------------------------------------------------------------

  time(step) { return step * this.dt; }

  focusAt(step) {
    const i = this.focus.index(step);
    return i < 0 ? -1 : this.focus.value(i);
  }

  // The animation states of a vessel at a step (the latest of each).
  statesAt(v, step) {
    const states = [];
    for (const s of v.animations) {
      const i = s.index(step);
      states.push(i < 0 ? 0 : s.value(i));
    }
    return states;
  }

  // Position and attitude quaternion at a step, between two recorded steps moved linearly.
  poseAt(v, step, out) {
    const k = Math.floor(step), frac = step - k;
    const pi = v.position.index(k), qi = v.attitude.index(k);
    for (let j = 0; j < 3; j++) out.pos[j] = pi < 0 ? 0 : v.position.value(pi, j);
    for (let j = 0; j < 4; j++) out.q[j] = qi < 0 ? (j === 3 ? 1 : 0) : v.attitude.value(qi, j);
    if (frac > 0) {
      if (pi >= 0 && pi + 1 < v.position.length && v.position.steps[pi + 1] === k + 1) {
        for (let j = 0; j < 3; j++) out.pos[j] += (v.position.value(pi + 1, j) - out.pos[j]) * frac;
      }
      if (qi >= 0 && qi + 1 < v.attitude.length && v.attitude.steps[qi + 1] === k + 1) {
        let dot = 0;
        for (let j = 0; j < 4; j++) dot += out.q[j] * v.attitude.value(qi + 1, j);
        const sign = dot < 0 ? -1 : 1;
        let n = 0;
        for (let j = 0; j < 4; j++) {
          out.q[j] += (sign * v.attitude.value(qi + 1, j) - out.q[j]) * frac;
          n += out.q[j] * out.q[j];
        }
        n = Math.sqrt(n);
        for (let j = 0; j < 4; j++) out.q[j] /= n;
      }
    }
    return out;
  }

  // What a `state` line would show of a vessel, as far as the recording keeps it.
  stateAt(v, step) {
    const ai = v.airspeed.index(step), mi = v.mass.index(step), qi = v.attitude.index(step);
    let heading = 0;
    if (qi >= 0) {
      const [x, y, z, w] = [0, 1, 2, 3].map((j) => v.attitude.value(qi, j));
      heading = Math.atan2(2 * (x * z + w * y), 1 - 2 * (x * x + y * y)) * 180 / Math.PI;
      if (heading < 0) heading += 360;
    }
    let crew = null;
    for (const c of v.crew) if (c.step <= step) crew = c.members;
    const pose = this.poseAt(v, step, { pos: [0, 0, 0], q: [0, 0, 0, 1] });
    return {
      id: v.id, name: v.name, className: v.className, pos: pose.pos,
      airspeed: ai < 0 ? 0 : v.airspeed.value(ai), heading,
      mass: mi < 0 ? 0 : v.mass.value(mi, 0), emptyMass: mi < 0 ? 0 : v.mass.value(mi, 1),
      crew, animations: this.statesAt(v, step), focus: this.focusAt(step) === v.id,
    };
  }

  // The run's output lines up to and including a step.
  linesUpTo(step) {
    let lo = 0, hi = this.lines.length;
    while (lo < hi) { const mid = (lo + hi) >> 1; if (this.lines[mid].step <= step) lo = mid + 1; else hi = mid; }
    return lo;
  }

  // The host's debug line as it stood at a step: the last "debug" output line's text.
  debugAt(step) {
    const i = this.debug.index(step);
    return i < 0 ? '' : this.debugTexts[this.debug.value(i)];
  }

  // Every wave playing at a step: vessel, wave, file, mode, volume, frequency, since when.
  // Walks the sound records from a checkpoint (one every 1024 records) or from where the last
  // call stood, so that playing forward costs little however long the run.
  soundsAt(step) {
    const SPACING = 1024;
    let c = this.soundCursor;
    if (!c || c.step > step) {
      c = null;
      for (const k of this.soundCheckpoints || []) if (k.next === 0 || this.sounds[k.next - 1].step <= step) c = k;
      c = c ? copyCursor(c) : { next: 0, step: 0, playing: new Map(), files: new Map() };
    }
    this.soundCheckpoints = this.soundCheckpoints || [];
    for (; c.next < this.sounds.length && this.sounds[c.next].step <= step; c.next++) {
      if (c.next % SPACING === 0 && c.next / SPACING >= this.soundCheckpoints.length) {
        this.soundCheckpoints.push(copyCursor(c));
      }
      const s = this.sounds[c.next];
      const key = s.id + ':' + s.wave;
      if (s.action === 'load') c.files.set(key, s.file);
      else if (s.action === 'play') c.playing.set(key, { id: s.id, wave: s.wave, file: c.files.get(key), mode: s.mode, volume: s.volume, frequency: s.frequency, since: s.step });
      else if (s.action === 'level') { const p = c.playing.get(key); if (p) c.playing.set(key, { ...p, volume: s.volume, frequency: s.frequency }); }
      else if (s.action === 'stop') c.playing.delete(key);
    }
    c.step = step;
    this.soundCursor = c;
    const result = [];
    for (const p of c.playing.values()) {
      const v = this.vessels[p.id];
      if (!v || v.aliveAt(step)) result.push({ ...p });
    }
    return result;
  }
}

function copyCursor(c) {
  return { next: c.next, step: c.step, playing: new Map(c.playing), files: new Map(c.files) };
}
