// The page around the scene: the timeline (play, pause, scrub, speed), the debug line, the list
// of events with links to their moments, the selected vessel's state and the camera and sound
// switches.
import { EventList } from './events.js';
import { isTyping } from './keyboard.js';

const SPEEDS = [0.25, 0.5, 1, 2, 4, 8, 16];

function el(tag, attrs = {}, text) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

function fmt(x, digits = 2) {
  return Number.isFinite(x) ? x.toFixed(digits) : '-';
}

// "Capt-Ivan_Selby-41-65-74" as the crew line's value holds it: role, name, age.
function member(value) {
  const parts = value.split('-');
  if (parts.length < 5) return value;
  const [age] = parts.slice(-3);
  const role = parts[0];
  const name = parts.slice(1, -3).join('-').replace(/_/g, ' ');
  return `${name}${role ? ` (${role.replace(/_/g, ' ')})` : ''}, ${age}`;
}

export class Ui {
  constructor(doc, player) {
    this.doc = doc;
    this.player = player;
    this.$ = (id) => doc.getElementById(id);
    this.vesselOptions = 0;

    this.$('play').addEventListener('click', () => player.toggle());
    this.$('scrub').addEventListener('input', (e) => player.seekStep(Number(e.target.value)));
    const speed = this.$('speed');
    for (const s of SPEEDS) speed.appendChild(el('option', { value: String(s) }, s === 0.25 ? '¼×' : s === 0.5 ? '½×' : `${s}×`));
    speed.value = '1';
    speed.addEventListener('change', () => player.setSpeed(Number(speed.value)));
    this.$('camera').addEventListener('click', () => player.toggleFollow());
    this.$('sound').addEventListener('click', () => player.toggleSound());
    this.$('vessel-select').addEventListener('change', (e) => player.select(Number(e.target.value)));
    this.events = new EventList(doc, player);
    // Ahead of the focused control (a slider, a list, a button), which would otherwise take the
    // keys for itself; only a text field keeps them.
    window.addEventListener('keydown', (e) => {
      if (isTyping(e.target) || e.ctrlKey || e.metaKey || e.altKey) return;
      // Live, the keyboard drives the vehicle; space and f keep their meaning.
      if (player.drive && e.key !== ' ' && e.key !== 'f') return;
      if (e.key === ' ') { e.preventDefault(); if (!e.repeat) player.toggle(); }
      if (e.key === 'ArrowRight') { e.preventDefault(); player.seekStep(Math.floor(player.step) + (e.shiftKey ? 50 : 1)); }
      if (e.key === 'ArrowLeft') { e.preventDefault(); player.seekStep(Math.ceil(player.step) - (e.shiftKey ? 50 : 1)); }
      if (e.key === 'f') { e.preventDefault(); player.toggleFollow(); }
    }, true);
    // A focused button would take the space's release as a click of its own.
    window.addEventListener('keyup', (e) => {
      if (e.key === ' ' && !isTyping(e.target)) e.preventDefault();
    }, true);
  }

  // The recording grew (or was read): new events, vessels, the scrub bar's length and marks;
  // while more is being read at once (`partial`), the events wait.
  grow(replay, partial = false) {
    const h = replay.header;
    if (h) {
      this.$('scenario').textContent = h.scenario || 'recording';
      this.$('description').textContent = (h.description || '').split('\n')[0];
      this.doc.title = `${h.scenario || 'Kestrex'} · Kestrex replay`;
    }
    const scrub = this.$('scrub');
    scrub.max = String(replay.lastStep);
    this.$('duration').textContent = `/ ${fmt(replay.time(replay.lastStep), 3)} s`;

    const select = this.$('vessel-select');
    for (let id = this.vesselOptions; id < replay.vessels.length; id++) {
      const v = replay.vessels[id];
      if (!v) continue;
      select.appendChild(el('option', { value: String(id) }, `${v.name} (${v.className})`));
      this.vesselOptions = id + 1;
    }
    if (!partial) this.events.grow(replay);
  }

  // The moment shown changed: clock, scrub bar, debug line, past events, vessel state.
  show(replay, step, selectedId, playing) {
    const k = Math.floor(step);
    this.$('clock').textContent = `${fmt(replay.time(step), 3)} s`;
    this.$('scrub').value = String(k);
    this.$('play').textContent = playing ? '❚❚' : '▶';
    this.$('play').title = `${playing ? 'Pause' : 'Play'}${this.player.drive ? ' the world' : ''} (space)`;
    if (this.player.drive && this.doc.activeElement !== this.$('speed')) this.$('speed').value = String(this.player.speed);
    const debug = replay.debugAt(k);
    const line = this.$('debug-line');
    line.textContent = debug;
    line.hidden = debug === '';

    this.events.show(replay, k);

    const state = this.$('vessel-state');
    const v = replay.vessels[selectedId];
    this.$('vessel-select').value = String(selectedId);
    state.replaceChildren();
    if (!v) return;
    const s = replay.stateAt(v, k);
    const alive = v.aliveAt(k);
    const rows = [
      ['status', alive ? (s.focus ? 'in focus' : 'present') : k < v.born ? 'not yet created' : 'deleted'],
      ['speed', `${fmt(s.airspeed)} m/s · ${fmt(s.airspeed * 3.6, 1)} km/h`],
      ['heading', `${fmt(s.heading, 1)}°`],
      ['position', `${fmt(s.pos[0], 1)}, ${fmt(s.pos[2], 1)} m (y ${fmt(s.pos[1], 2)})`],
      ['mass', `${fmt(s.mass, 1)} kg (empty ${fmt(s.emptyMass, 1)})`],
      ['crew aboard', s.crew === null ? '-' : s.crew.length ? s.crew.map(member).join('; ') : 'nobody'],
      ['animations', s.animations.map((a) => fmt(a, 3)).join(' ')],
    ];
    for (const [name, value] of rows) state.append(el('dt', {}, name), el('dd', {}, value));
    this.$('vessel-title').textContent = `${v.name}`;
  }

  // A live page: the world's speeds, no scrubbing, and the drive panel.
  goLive(speeds) {
    const speed = this.$('speed');
    speed.replaceChildren(...speeds.map((s) => el('option', { value: String(s) }, `${s}×`)));
    speed.value = '1';
    this.$('play').title = 'Pause or resume the world (space)';
    this.doc.body.classList.add('live');
    this.$('drive-panel').hidden = false;
  }

  // The renderer draws fewer frames than smooth motion needs (`fps`), or keeps up (null).
  frameRate(fps) {
    const note = this.$('frame-note');
    note.hidden = fps === null;
    if (fps !== null) {
      note.textContent = `slow renderer: ${fps.toFixed(1)} frames/s, moments skipped`;
      note.title = 'The renderer cannot keep up: play time follows the clock, and moments in between are not drawn';
    }
  }

  setFollow(follow, chase = false) {
    this.$('camera').textContent = `Camera: ${chase && follow ? 'chase' : follow ? 'follow' : 'free'}`;
  }

  // No 3D view: the page says so where the scene would be.
  noView(text) {
    const note = this.$('no-view');
    note.textContent = text;
    note.hidden = false;
    this.doc.body.classList.add('no-view');
  }

  setSound(on, note) {
    this.$('sound').textContent = on ? 'Sound: on' : 'Sound: off';
    this.$('sound').title = note || '';
  }

  labels(items) {
    const box = this.$('labels');
    while (box.childElementCount < items.length) box.appendChild(el('div', { class: 'label' }));
    for (let i = 0; i < box.childElementCount; i++) {
      const e = box.children[i];
      const item = items[i];
      e.hidden = !item;
      if (!item) continue;
      e.textContent = item.text;
      e.classList.toggle('selected', item.selected);
      e.style.transform = `translate(${Math.round(item.x)}px, ${Math.round(item.y)}px) translate(-50%, -100%)`;
    }
  }

  message(text) {
    const m = this.$('message');
    m.textContent = text;
    m.hidden = !text;
  }
}
