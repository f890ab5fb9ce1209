// The scene's stand-in when the browser gives the page no WebGL: it draws nothing, but keeps
// where each vessel is (for the panel, the sound's distances and the heads-up display), so that
// the events, the panel, the timeline and the sound go on working.
import { Vector3 } from 'three';

export class NoScene {
  constructor(canvas, error) {
    this.canvas = canvas;
    this.missing = `The 3D view cannot be shown: this browser gives the page no WebGL (${error && error.message ? error.message : 'no context'}). The events, the vessel's panel and the timeline still work.`;
    this.positions = new Map();
    this.sizes = new Map();
    this.follow = true;
    this.chase = false;
    this.camera = null;
    this.renderer = null;
    this.lod = null;
    this.covered = 0;
    this.pose = { pos: [0, 0, 0], q: [0, 0, 0, 1] };
    // What OrbitControls would be: nothing moves it.
    this.controls = { addEventListener() {}, target: new Vector3() };
  }
  resize() {}
  trailsChanged() {}
  update(replay, step) {
    const k = Math.floor(step);
    this.positions.clear();
    for (const v of replay.vessels) {
      if (!v || !v.aliveAt(k)) continue;
      const p = replay.poseAt(v, step, this.pose).pos;
      this.positions.set(v.id, new Vector3(p[0], p[1], -p[2]));
    }
  }
  render() {}
  view() {}
  screenPosition() { return null; }
  pick() { return -1; }
  cameraDistance() { return Infinity; }
  groupScreenPoints() { return null; }
  groupScreenBox() { return null; }
  pixels() { return { width: 0, height: 0, data: new Uint8Array(0) }; }
}
