// The Kestrex replay page: reads the recording from its source, then plays it in the scene with
// its timeline, events, vessel state and sound. window.kestrex lets tests (and the curious)
// drive it and read what it shows.
import { Replay } from './recording.js';
import { findSource } from './source.js';
import { Scene } from './scene.js';
import { Audio } from './audio.js';
import { Ui } from './ui.js';
import { groupPose } from './pose.js';
import { LiveDrive, SPEEDS as LIVE_SPEEDS } from './live.js';
import { placeLabels } from './labels.js';
import { FrameRate } from './frame_rate.js';

class Player {
  constructor(replay, scene, audio) {
    this.replay = replay;
    this.scene = scene;
    this.audio = audio;
    this.ui = null;
    this.step = 0;
    this.playing = false;
    this.speed = 1;
    this.selected = -1;
    this.userSelected = false;
    this.dirty = true;
    this.lastFrame = null;
    this.drive = null;  // a live page's controls: the clock is the world's
    this.frameRate = new FrameRate();
    this.coveredTop = 0;  // CSS pixels at the top under the title
  }
  toggle() {
    if (this.drive) this.drive.togglePause();
    else if (this.playing) this.pause();
    else this.play();
  }
  play() {
    if (this.step >= this.replay.lastStep) this.step = 0;
    this.playing = true;
    this.dirty = true;
  }
  pause() { this.playing = false; this.dirty = true; }
  setSpeed(s) {
    if (this.drive) this.drive.setSpeed(s);
    else this.speed = s;
    this.dirty = true;
  }
  seekStep(step) {
    this.step = Math.max(0, Math.min(this.replay.lastStep, step));
    this.dirty = true;
  }
  select(id) { this.selected = id; this.userSelected = true; this.dirty = true; }
  toggleFollow() {
    this.scene.follow = !this.scene.follow;
    this.ui.setFollow(this.scene.follow);
    this.dirty = true;
  }
  async toggleSound() {
    if (this.audio.enabled) this.audio.disable();
    else await this.audio.enable();
    this.ui.setSound(this.audio.enabled, 'sound plays at speeds up to 2×');
  }
  // The vessel shown in the panel and followed: the user's choice, else the focus vessel.
  followed(k) {
    if (this.userSelected && this.replay.vessels[this.selected]) return this.selected;
    const focus = this.replay.focusAt(k);
    return focus >= 0 ? focus : this.replay.vessels.findIndex((v) => v && v.aliveAt(k));
  }
  frame(now) {
    if (this.drive) {
      // Live: the world's clock as its server last told it, run on at the world's pace, and
      // never behind the latest moment the world has sent.
      const status = this.drive.source.status;
      const playing = !!status && !status.paused;
      const speed = status ? status.speed : 1;
      const step = Math.max(this.replay.lastStep, this.drive.source.worldStep(now, this.replay.dt));
      if (step !== this.step || playing !== this.playing || speed !== this.speed) this.dirty = true;
      this.step = step;
      this.playing = playing;
      this.speed = speed;
    } else if (this.lastFrame !== null && this.playing) {
      // Play time follows the wall clock: a slow frame moves the replay on by all the time it
      // took, so a slow renderer shows fewer moments, not a slower run.
      this.step += ((now - this.lastFrame) / 1000 * this.speed) / this.replay.dt;
      if (this.step >= this.replay.lastStep) {
        this.step = this.replay.lastStep;
        if (!this.replay.live) this.playing = false;
      }
      this.dirty = true;
    }
    this.lastFrame = now;
    if (this.playing) this.frameRate.frame(now);
    else this.frameRate.reset();
    if (this.dirty) this.draw();
  }
  // The page was hidden: the frames it was not given are no time played.
  resume() { this.lastFrame = null; this.frameRate.reset(); }
  draw() {
    const k = Math.floor(this.step);
    this.selected = this.followed(k);
    this.scene.update(this.replay, this.step, this.selected);
    this.scene.render();
    const w = this.scene.canvas.clientWidth, h = this.scene.canvas.clientHeight;
    const candidates = [];
    for (const [id] of this.scene.positions) {
      const p = this.scene.screenPosition(id, w, h);
      if (!p) continue;
      const always = id === this.selected;
      candidates.push({ ...p, text: this.replay.vessels[id].name, selected: always, always, distance: this.scene.cameraDistance(id) });
    }
    // Not under the title or the side panel, where no one would see them.
    const labels = placeLabels(candidates, { x0: 0, y0: this.coveredTop, x1: w - this.scene.covered, y1: h });
    this.ui.labels(labels);
    this.ui.show(this.replay, this.step, this.selected, this.playing);
    this.ui.frameRate(this.frameRate.slow());
    if (this.drive) this.drive.show(this.replay, this.step);
    this.audio.update(k, this.speed, this.playing, this.selected, (id) => {
      const a = this.scene.positions.get(id), b = this.scene.positions.get(this.selected);
      return a && b ? a.distanceTo(b) : Infinity;
    });
    this.dirty = false;
  }
}

function start() {
  const t0 = performance.now();
  const replay = new Replay();
  const canvas = document.getElementById('view');
  const scene = new Scene(canvas);
  const audio = new Audio(replay);
  const player = new Player(replay, scene, audio);
  const ui = new Ui(document, player);
  player.ui = ui;
  ui.setFollow(true);
  ui.setSound(false, 'click to hear the recorded sounds');
  scene.controls.addEventListener('change', () => { player.dirty = true; });

  const resize = () => {
    const side = document.getElementById('side');
    const bare = document.body.classList.contains('bare');
    scene.resize(canvas.clientWidth, canvas.clientHeight, side && !bare ? side.offsetWidth + 20 : 0);
    const title = document.getElementById('title');
    player.coveredTop = title && !bare ? title.offsetTop + title.offsetHeight : 0;
    player.dirty = true;
  };
  window.addEventListener('resize', resize);
  resize();

  // A click on what is drawn of a vessel selects it; a drag turns the camera and selects nothing.
  let down = null;
  canvas.addEventListener('pointerdown', (e) => { down = { x: e.clientX, y: e.clientY }; });
  canvas.addEventListener('pointerup', (e) => {
    if (!down || Math.hypot(e.clientX - down.x, e.clientY - down.y) > 4) { down = null; return; }
    down = null;
    const r = canvas.getBoundingClientRect();
    const id = scene.pick(e.clientX - r.left, e.clientY - r.top, r.width, r.height);
    if (id >= 0) player.select(id);
  });
  document.addEventListener('visibilitychange', () => { if (!document.hidden) player.resume(); });

  let trailsFor = -1;
  replay.onChange(() => {
    ui.grow(replay);
    if (replay.lastStep !== trailsFor) { scene.trailsChanged(replay); trailsFor = replay.lastStep; }
    player.dirty = true;
  });

  const source = findSource(document);
  if (!source) {
    ui.message('This page holds no recording: make one with kestrex-sim view RECORDING -o PAGE.html');
    return;
  }
  replay.live = !!source.live;
  if (source.live) {
    player.drive = new LiveDrive(document, source, player);
    ui.goLive(LIVE_SPEEDS);
    ui.setSound(false, 'click to hear the world as it runs');
    source.onMessage(() => { player.dirty = true; });
  }
  try {
    source.start(replay);
  } catch (e) {
    ui.message(`The recording cannot be read: ${e.message}`);
    return;
  }
  const hash = /#t=([0-9.]+)/.exec(location.hash);
  if (hash) player.seekStep(Math.round(Number(hash[1]) / replay.dt));
  player.draw();
  const loadMillis = performance.now() - t0;
  const loop = (now) => { player.frame(now); requestAnimationFrame(loop); };
  requestAnimationFrame(loop);

  // What the tests read and do. Times in seconds, poses in the host's frame.
  const byName = (name, k) => replay.vessels.find((v) => v && v.name === name && v.aliveAt(k));
  window.kestrex = {
    replay, player, scene, loadMillis,
    // A live page: what it sends and what the server said.
    live: source.live ? {
      send: (text) => source.send(text),
      status: () => source.status,
      errors: () => source.errors.map((e) => e.error),
      closed: () => source.closed,
      lastStep: () => replay.lastStep,
      sent: () => source.sent.map((x) => x.text),
    } : null,
    seek(seconds) { player.pause(); player.seekStep(Math.round(seconds / replay.dt)); player.draw(); },
    play() { player.play(); }, pause() { player.pause(); player.draw(); },
    setSpeed(s) { player.setSpeed(s); },
    time() { return replay.time(player.step); },
    select(name) { const v = byName(name, Math.floor(player.step)); if (v) { player.select(v.id); player.draw(); } return !!v; },
    view(azimuth, elevation, distance) { scene.view(azimuth, elevation, distance); player.draw(); },
    // The camera on a vessel (free mode), from the azimuth and elevation, at the distance.
    lookAt(name, azimuth, elevation, distance) {
      const v = byName(name, Math.floor(player.step));
      const p = v && scene.positions.get(v.id);
      if (p) scene.controls.target.copy(p);
      scene.view(azimuth, elevation, distance);
      player.draw();
    },
    setSun(direction) {
      const n = Math.hypot(...direction);
      scene.sunDirection = direction.map((x) => x / n);
      player.draw();
    },
    // Only the 3D view, without the panels.
    bare(on) { document.body.classList.toggle('bare', on); resize(); player.draw(); },
    screenBox(name, mesh, group) {
      const v = byName(name, Math.floor(player.step));
      return v ? scene.groupScreenBox(replay, v, player.step, mesh, group) : null;
    },
    // The middles of a group's triangles on the drawing buffer, for clicking what is drawn.
    groupPoints(name, mesh, group) {
      const v = byName(name, Math.floor(player.step));
      const points = v && scene.groupScreenPoints(replay, v, player.step, mesh, group);
      return points ? points.middles : null;
    },
    selected() { const v = replay.vessels[player.selected]; return v ? v.name : null; },
    pixels() {
      const p = scene.pixels();
      let text = '';
      for (let i = 0; i < p.data.length; i += 0x8000) text += String.fromCharCode.apply(null, p.data.subarray(i, i + 0x8000));
      return { width: p.width, height: p.height, data: btoa(text) };
    },
    setFollow(on) { if (scene.follow !== on) player.toggleFollow(); player.draw(); },
    // The pose of a group of a vessel's mesh at the moment shown: rot (9, row by row), shift.
    groupPose(name, mesh, group) {
      const k = Math.floor(player.step);
      const v = byName(name, k);
      if (!v) return null;
      return groupPose(v.definitionAt(k), replay.statesAt(v, k), mesh, group);
    },
    animatedGroups(name) {
      const k = Math.floor(player.step);
      const v = byName(name, k);
      return v ? [...v.definitionAt(k).plan.keys()] : [];
    },
    debugLine() { return document.getElementById('debug-line').textContent; },
    events() { return [...document.querySelectorAll('#events li.past')].map((e) => e.title); },
    soundsAt() {
      const k = Math.floor(player.step);
      return replay.soundsAt(k).map((s) => ({ vessel: replay.vessels[s.id].name, file: s.file, mode: s.mode, volume: s.volume, frequency: s.frequency }));
    },
    soundSchedule() {
      const files = new Map();
      return replay.sounds.map((s) => {
        const key = s.id + ':' + s.wave;
        if (s.action === 'load') files.set(key, s.file);
        return { step: s.step, vessel: replay.vessels[s.id].name, action: s.action, file: files.get(key), mode: s.mode, volume: s.volume, frequency: s.frequency, reported: s.reported };
      });
    },
    vesselState(name) {
      const k = Math.floor(player.step);
      const v = byName(name, k);
      return v ? replay.stateAt(v, k) : null;
    },
    panel() {
      const rows = {};
      const dts = document.querySelectorAll('#vessel-state dt');
      for (const dt of dts) rows[dt.textContent] = dt.nextElementSibling.textContent;
      return rows;
    },
    // Draws `frames` frames one after the other, moving `stepsPerFrame` each time, and gives
    // the frames per second that took (the GPU's work waited for).
    measure(frames, stepsPerFrame = 1) {
      const gl = scene.renderer.getContext();
      const pixel = new Uint8Array(4);
      const begin = performance.now();
      for (let i = 0; i < frames; i++) {
        player.seekStep((player.step + stepsPerFrame) % Math.max(1, replay.lastStep));
        player.draw();
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
      }
      return frames / ((performance.now() - begin) / 1000);
    },
  };
  document.body.dataset.ready = 'true';
}

try {
  start();
} catch (e) {
  const m = document.getElementById('message');
  if (m) { m.textContent = `The replay cannot start: ${e.message}`; m.hidden = false; }
  throw e;
}
