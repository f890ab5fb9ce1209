// The list of events beside the scene: the run's output lines and the inputs that were carried
// out (keys, throttle, yaw, focus), in the order they happened. A click on a line goes to its
// moment and opens it to its full text (a state line as a table); the list is filtered by kind
// and by vessel; the timeline's marks show the events shown over the whole run, each a link to
// its moment.
import { MODULE_KEYS } from './live.js';

export const MAX_EVENTS = 20000;
// Marks on the timeline: one per slot at most, the slot's most telling event.
const MARK_SLOTS = 400;
// Which kind wins a slot of the timeline, first first; kinds not named lose to all of these.
const MARK_RANK = ['expect-failed', 'created', 'deleted', 'input', 'expect-ok', 'debug', 'focus', 'saved'];
// Kinds too many to mark.
const UNMARKED = new Set(['sound', 'state']);

const KIND_NAMES = {
  input: 'inputs', created: 'created', deleted: 'deleted', focus: 'focus', state: 'state',
  debug: 'debug line', sound: 'sound', saved: 'saved', 'expect-ok': 'expect ok',
  'expect-failed': 'expect FAILED',
};

const KEY_NAMES = new Map(MODULE_KEYS.map(([, word, what]) => [word, /^[A-Z][a-z]/.test(what) ? what.charAt(0).toLowerCase() + what.slice(1) : what]));

function el(doc, tag, attrs = {}, text) {
  const e = doc.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

// The kind of an output line, for its colour: the word after the time (expect ok / FAILED).
export function kindOf(text) {
  const m = /^\S+ (\S+)(?: (\S+))?/.exec(text);
  if (!m) return 'other';
  if (m[1] === 'expect') return m[2] === 'ok' ? 'expect-ok' : 'expect-failed';
  return m[1];
}

// What an input's words mean, for a person: "key K" is the engine start.
export function inputMeaning(words) {
  const m = /^key (\S+)$/.exec(words);
  return m && KEY_NAMES.has(m[1]) ? KEY_NAMES.get(m[1]) : '';
}

// A state line's fields as rows of a table: [name, value] with nested fields by their path.
export function stateRows(text) {
  const at = text.indexOf('{');
  let state;
  try { state = JSON.parse(text.slice(at)); } catch (e) { return null; }
  const rows = [];
  const walk = (prefix, value) => {
    if (value && typeof value === 'object' && !Array.isArray(value)) {
      for (const [k, v] of Object.entries(value)) walk(prefix ? `${prefix}.${k}` : k, v);
    } else if (Array.isArray(value) && value.some((x) => x && typeof x === 'object')) {
      value.forEach((v, i) => walk(`${prefix}.${i}`, v));
    } else {
      rows.push([prefix, Array.isArray(value) ? value.join(', ') : String(value)]);
    }
  };
  walk('', state);
  return rows;
}

export class EventList {
  constructor(doc, player) {
    this.doc = doc;
    this.player = player;
    this.$ = (id) => doc.getElementById(id);
    this.entries = [];   // {step, text, kind, vessel, item}
    this.nextLine = 0;
    this.nextInput = 0;
    this.lastCurrent = -1;  // the entries up to the moment shown
    this.shownStep = -1;
    this.kinds = new Set();
    this.vessels = new Set();
    this.kind = '';
    this.vessel = '';
    this.marksFor = '';
    this.inputFocus = null;  // the last focus input: {step, vessel}

    const panel = this.$('events-panel');
    const filters = el(doc, 'div', { id: 'event-filters' });
    this.kindSelect = el(doc, 'select', { id: 'event-kind', 'aria-label': 'Show events of kind' });
    this.kindSelect.append(el(doc, 'option', { value: '' }, 'every kind'));
    this.vesselSelect = el(doc, 'select', { id: 'event-vessel', 'aria-label': 'Show events of vessel' });
    this.vesselSelect.append(el(doc, 'option', { value: '' }, 'every vessel'));
    filters.append(this.kindSelect, this.vesselSelect);
    panel.insertBefore(filters, this.$('events'));
    this.kindSelect.addEventListener('change', () => { this.kind = this.kindSelect.value; this.filter(); });
    this.vesselSelect.addEventListener('change', () => { this.vessel = this.vesselSelect.value; this.filter(); });

    this.$('events').addEventListener('click', (e) => {
      const item = e.target.closest('li[data-step]');
      if (!item) return;
      e.preventDefault();
      if (e.target.closest('.detail')) return;  // reading the table, not leaving it
      this.toggle(item);
      player.seekStep(Number(item.dataset.step));
    });
    this.$('marks').addEventListener('click', (e) => {
      const mark = e.target.closest('.mark');
      if (mark) player.seekStep(Number(mark.dataset.step));
    });
  }

  // New lines and inputs of the replay, merged in the order they happened: at one step the
  // inputs come before the lines they set off.
  grow(replay) {
    const lines = replay.lines, inputs = replay.inputs || [];
    const list = this.$('events');
    const fragment = this.doc.createDocumentFragment();
    let added = false;
    while (this.entries.length < MAX_EVENTS && (this.nextLine < lines.length || this.nextInput < inputs.length)) {
      const line = lines[this.nextLine], input = inputs[this.nextInput];
      const takeInput = input && (!line || input.step <= line.step);
      const entry = takeInput ? this.inputEntry(replay, input) : this.lineEntry(replay, line);
      if (takeInput) this.nextInput++; else this.nextLine++;
      entry.item = this.item(entry);
      entry.item.hidden = !this.passes(entry);
      // Past already when it comes before the moment shown (a recording read whole at once).
      if (this.lastCurrent >= 0 && this.lastCurrent === this.entries.length && entry.step <= this.shownStep) {
        entry.item.classList.add('past');
        this.lastCurrent++;
        this.stale = true;  // the current event moved
      }
      fragment.appendChild(entry.item);
      this.entries.push(entry);
      this.addChoice(this.kinds, this.kindSelect, entry.kind, KIND_NAMES[entry.kind] || entry.kind);
      if (entry.vessel) this.addChoice(this.vessels, this.vesselSelect, entry.vessel, entry.vessel);
      added = true;
    }
    if (added) list.appendChild(fragment);
    const total = lines.length + inputs.length;
    this.$('events-note').textContent = total > MAX_EVENTS ? `first ${MAX_EVENTS} of ${total}` : '';
    if (!replay.live) this.marks(replay);
  }

  lineEntry(replay, line) {
    const kind = kindOf(line.text);
    return { step: line.step, text: line.text, kind, vessel: this.vesselOf(replay, line.step, line.text, kind) };
  }

  inputEntry(replay, input) {
    const time = replay.time(input.step).toFixed(3);
    const meaning = inputMeaning(input.text);
    // A key, throttle or yaw goes to the vessel in focus when it came: the one an earlier focus
    // input of its step named, else the one in focus before its step.
    const focus = /^focus (.+)$/.exec(input.text);
    let vessel;
    if (focus) {
      vessel = focus[1];
      this.inputFocus = { step: input.step, vessel };
    } else if (this.inputFocus && this.inputFocus.step === input.step) {
      vessel = this.inputFocus.vessel;
    } else {
      vessel = this.focusName(replay, input.step > 0 && replay.focusAt(input.step - 1) >= 0 ? input.step - 1 : input.step);
    }
    return { step: input.step, text: `${time} input ${input.text}${meaning ? ` · ${meaning}` : ''}`, kind: 'input', vessel, words: input.text };
  }

  focusName(replay, step) {
    const v = replay.vessels[replay.focusAt(step)];
    return v ? v.name : '';
  }

  // The vessel a line is about: the name it gives (a state line's "name"), else the vessel in
  // focus (a debug line is the focus vessel's); none for a line of the run itself (saved).
  vesselOf(replay, step, text, kind) {
    if (kind === 'saved') return '';
    if (kind === 'state') {
      const m = /"name":"((?:[^"\\]|\\.)*)"/.exec(text);
      if (m) return JSON.parse(`"${m[1]}"`);
    }
    const words = text.split(' ');
    for (let i = 1; i < Math.min(words.length, 5); i++) {
      if (this.vesselNames(replay).has(words[i])) return words[i];
    }
    return this.focusName(replay, step);
  }

  vesselNames(replay) {
    if (!this.names || this.namesFor !== replay.vessels.length) {
      this.names = new Set(replay.vessels.filter((v) => v).map((v) => v.name));
      this.namesFor = replay.vessels.length;
    }
    return this.names;
  }

  item(entry) {
    const space = entry.text.indexOf(' ');
    const item = el(this.doc, 'li', { 'data-step': String(entry.step), class: `event ${entry.kind}`, title: entry.text });
    const time = el(this.doc, 'a', { href: `#t=${entry.text.slice(0, space)}` }, entry.text.slice(0, space));
    item.append(time, el(this.doc, 'span', { class: 'text' }, entry.text.slice(space)));
    return item;
  }

  addChoice(seen, select, value, label) {
    if (seen.has(value)) return;
    seen.add(value);
    select.append(el(this.doc, 'option', { value }, label));
  }

  passes(entry) {
    return (!this.kind || entry.kind === this.kind) && (!this.vessel || entry.vessel === this.vessel);
  }

  filter() {
    for (const e of this.entries) e.item.hidden = !this.passes(e);
    this.marksFor = '';
    this.marks(this.player.replay);
    this.lastCurrent = -1;
    this.show(this.player.replay, Math.floor(this.player.step), true);
  }

  // Opens a line to its full text, a state line as a table of its fields; or closes it.
  toggle(item) {
    const open = !item.classList.contains('open');
    item.classList.toggle('open', open);
    let detail = item.querySelector('.detail');
    if (open && !detail && item.classList.contains('state')) {
      const rows = stateRows(item.title);
      if (rows) {
        detail = el(this.doc, 'table', { class: 'detail' });
        for (const [name, value] of rows) {
          const tr = el(this.doc, 'tr');
          tr.append(el(this.doc, 'th', {}, name), el(this.doc, 'td', {}, value));
          detail.append(tr);
        }
        item.append(detail);
      }
    }
  }

  // The timeline's marks over the whole run, of the events the filters let through.
  marks(replay) {
    const key = `${this.entries.length}:${replay.lastStep}:${this.kind}:${this.vessel}`;
    if (key === this.marksFor) return;
    this.marksFor = key;
    const box = this.$('marks');
    box.replaceChildren();
    if (replay.lastStep <= 0) return;
    const rank = (kind) => { const i = MARK_RANK.indexOf(kind); return i < 0 ? MARK_RANK.length : i; };
    const slots = new Map();
    for (const e of this.entries) {
      if (UNMARKED.has(e.kind) || !this.passes(e)) continue;
      const slot = Math.min(MARK_SLOTS - 1, Math.floor((e.step / replay.lastStep) * MARK_SLOTS));
      const held = slots.get(slot);
      if (!held || rank(e.kind) < rank(held.kind)) slots.set(slot, e);
    }
    for (const e of slots.values()) {
      const mark = el(this.doc, 'span', { class: `mark ${e.kind}`, title: e.text, 'data-step': String(e.step) });
      mark.style.left = `${(100 * e.step) / replay.lastStep}%`;
      box.appendChild(mark);
    }
  }

  // The moment shown: the events up to it are past, the last of them current and in sight.
  show(replay, k, force = false) {
    let lo = 0, hi = this.entries.length;
    while (lo < hi) { const mid = (lo + hi) >> 1; if (this.entries[mid].step <= k) lo = mid + 1; else hi = mid; }
    const shown = lo;
    this.shownStep = k;
    if (shown === this.lastCurrent && !force && !this.stale) return;
    this.stale = false;
    const before = Math.max(0, this.lastCurrent);
    const from = force ? 0 : Math.min(before, shown), to = force ? this.entries.length : Math.max(before, shown);
    for (let i = from; i < to; i++) this.entries[i].item.classList.toggle('past', i < shown);
    for (const e of this.$('events').querySelectorAll('li.current')) e.classList.remove('current');
    // The current event is the last one up to the moment that the filters show.
    let current = null;
    for (let i = shown - 1; i >= 0; i--) if (!this.entries[i].item.hidden) { current = this.entries[i].item; break; }
    if (current) {
      current.classList.add('current');
      const box = this.$('events');
      const top = current.offsetTop - box.offsetTop;
      if (top < box.scrollTop || top > box.scrollTop + box.clientHeight - 24) box.scrollTop = top - box.clientHeight / 2;
    }
    this.lastCurrent = shown;
  }
}
