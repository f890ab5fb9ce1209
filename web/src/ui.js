// The page around the scene: the timeline (play, pause, scrub, speed), the debug line, the list
// of events with links to their moments, the selected vessel's state and the camera and sound
// switches.
import { isTyping } from './keyboard.js';

const SPEEDS = [0.25, 0.5, 1, 2, 4, 8, 16];
const MAX_EVENTS = 20000;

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

// The kind of an output line, for its colour: the word after the time (expect ok / FAILED).
function kindOf(text) {
  const m = /^\S+ (\S+)(?: (\S+))?/.exec(text);
  if (!m) return 'other';
  if (m[1] === 'expect') return m[2] === 'ok' ? 'expect-ok' : 'expect-failed';
  return m[1];
}

export class Ui {
  constructor(doc, player) {
    this.doc = doc;
    this.player = player;
    this.$ = (id) => doc.getElementById(id);
    this.eventItems = [];
    this.shownLines = 0;
    this.lastCurrent = -1;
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
    this.$('events').addEventListener('click', (e) => {
      const item = e.target.closest('li[data-step]');
      if (!item) return;
      e.preventDefault();
      player.seekStep(Number(item.dataset.step));
    });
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

  // The recording grew (or was read): new events, vessels, the scrub bar's length and marks.
  grow(replay) {
    const h = replay.header;
    if (h) {
      this.$('scenario').textContent = h.scenario || 'recording';
      this.$('description').textContent = (h.description || '').split('\n')[0];
      this.doc.title = `${h.scenario || 'Kestrex'} · Kestrex replay`;
    }
    const scrub = this.$('scrub');
    scrub.max = String(replay.lastStep);
    this.$('duration').textContent = `/ ${fmt(replay.time(replay.lastStep), 3)} s`;

    const list = this.$('events');
    const end = Math.min(replay.lines.length, MAX_EVENTS);
    const marks = this.$('marks');
    for (let i = this.shownLines; i < end; i++) {
      const line = replay.lines[i];
      const space = line.text.indexOf(' ');
      const kind = kindOf(line.text);
      const item = el('li', { 'data-step': String(line.step), class: `event ${kind}`, title: line.text });
      const time = el('a', { href: `#t=${line.text.slice(0, space)}` }, line.text.slice(0, space));
      item.append(time, el('span', {}, line.text.slice(space)));
      list.appendChild(item);
      this.eventItems.push(item);
      if (kind !== 'sound' && kind !== 'state' && replay.lastStep > 0 && marks.childElementCount < 400) {
        const mark = el('span', { class: `mark ${kind}`, title: line.text });
        mark.style.left = `${(100 * line.step) / Math.max(1, replay.lastStep)}%`;
        marks.appendChild(mark);
      }
    }
    this.shownLines = end;
    if (replay.lines.length > MAX_EVENTS) this.$('events-note').textContent = `first ${MAX_EVENTS} of ${replay.lines.length} lines`;

    const select = this.$('vessel-select');
    for (let id = this.vesselOptions; id < replay.vessels.length; id++) {
      const v = replay.vessels[id];
      if (!v) continue;
      select.appendChild(el('option', { value: String(id) }, `${v.name} (${v.className})`));
      this.vesselOptions = id + 1;
    }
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

    const shown = Math.min(replay.linesUpTo(k), this.eventItems.length);
    if (shown !== this.lastCurrent) {
      // Only the items between the old and the new moment change.
      const before = Math.max(0, this.lastCurrent);
      for (let i = Math.min(before, shown); i < Math.max(before, shown); i++) {
        this.eventItems[i].classList.toggle('past', i < shown);
      }
      if (before > 0 && this.eventItems[before - 1]) this.eventItems[before - 1].classList.remove('current');
      if (shown > 0) this.eventItems[shown - 1].classList.add('current');
      const current = this.eventItems[shown - 1];
      if (current) {
        const box = this.$('events');
        const top = current.offsetTop - box.offsetTop;
        if (top < box.scrollTop || top > box.scrollTop + box.clientHeight - 24) box.scrollTop = top - box.clientHeight / 2;
      }
      this.lastCurrent = shown;
    }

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

  setFollow(follow) {
    this.$('camera').textContent = follow ? 'Camera: follow' : 'Camera: free';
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
