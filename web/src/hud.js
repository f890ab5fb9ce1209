// The heads-up display over the view: the followed vessel's speed and heading, a compass that
// turns with the camera (N where north is on the screen, the needle where the vessel heads) and
// a scale bar of a round length at the distance the camera looks at.
const SCALE_MAX_PIXELS = 120;
const NS = 'http://www.w3.org/2000/svg';

// The longest of 1, 2 and 5 times a power of ten metres that fits in `pixels` at `perMetre`.
export function scaleLength(perMetre, pixels = SCALE_MAX_PIXELS) {
  const most = pixels / perMetre;
  let best = 0;
  for (let p = Math.floor(Math.log10(most)) - 1; p <= Math.ceil(Math.log10(most)); p++) {
    for (const m of [1, 2, 5]) {
      const length = m * Math.pow(10, p);
      if (length <= most && length > best) best = length;
    }
  }
  return best;
}

function svg(tag, attrs) {
  const e = document.createElementNS(NS, tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  return e;
}

export class Hud {
  constructor(doc) {
    this.box = doc.getElementById('hud');
    this.speed = doc.createElement('div');
    this.speed.className = 'hud-speed';
    this.heading = doc.createElement('div');
    this.heading.className = 'hud-heading';
    const compass = svg('svg', { class: 'hud-compass', viewBox: '-32 -32 64 64', width: 64, height: 64, role: 'img', 'aria-label': 'Compass' });
    compass.append(svg('circle', { r: 30, class: 'rim' }));
    this.rose = svg('g', {});
    for (const [letter, angle] of [['N', 0], ['E', 90], ['S', 180], ['W', 270]]) {
      const a = (angle * Math.PI) / 180;
      const t = svg('text', { x: (Math.sin(a) * 21).toFixed(1), y: (-Math.cos(a) * 21 + 4).toFixed(1), class: letter === 'N' ? 'north' : '' });
      t.textContent = letter;
      this.rose.append(t);
    }
    this.needle = svg('path', { d: 'M0 -14 L4 6 L0 3 L-4 6 Z', class: 'needle' });
    compass.append(this.rose, this.needle);
    this.compass = compass;
    this.scale = doc.createElement('div');
    this.scale.className = 'hud-scale';
    this.scaleBar = doc.createElement('div');
    this.scaleBar.className = 'bar';
    this.scaleText = doc.createElement('span');
    this.scale.append(this.scaleBar, this.scaleText);
    const text = doc.createElement('div');
    text.className = 'hud-text';
    text.append(this.speed, this.heading);
    this.box.append(compass, text, this.scale);
  }

  // `state` is the vessel's (or null); `camera` the three.js camera looking at `target`, null
  // without a 3D view; `height` the view's height in pixels.
  show(state, camera, target, height) {
    this.box.hidden = !state;
    if (!state) return;
    this.speed.textContent = `${state.airspeed.toFixed(1)} m/s · ${(state.airspeed * 3.6).toFixed(0)} km/h`;
    this.heading.textContent = `heading ${Math.round(state.heading) % 360}°`;
    let view = 0;  // where the camera looks, degrees from north towards east
    if (camera) {
      const dx = target.x - camera.position.x, dz = target.z - camera.position.z;
      if (Math.hypot(dx, dz) > 1e-6) view = (Math.atan2(dx, -dz) * 180) / Math.PI;
      const distance = camera.position.distanceTo(target);
      const perMetre = height / (2 * Math.tan((camera.fov * Math.PI) / 360) * Math.max(distance, 1e-3));
      const length = scaleLength(perMetre);
      this.scaleBar.style.width = `${Math.round(length * perMetre)}px`;
      this.scaleText.textContent = length >= 1000 ? `${length / 1000} km` : `${length} m`;
    }
    this.scale.hidden = !camera;
    this.rose.setAttribute('transform', `rotate(${(-view).toFixed(1)})`);
    this.needle.setAttribute('transform', `rotate(${(state.heading - view).toFixed(1)})`);
    this.compass.dataset.view = view.toFixed(1);
  }
}
