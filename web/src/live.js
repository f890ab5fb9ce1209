// The live page: the world's recording as its server streams it over a WebSocket (the same
// records a recording file holds), and the person's inputs sent back, one text message each,
// as the script's verbs without their time (key K, throttle main 1, yaw -1, focus NAME) and the
// clock's own (pause, resume, speed N).
//
// The keyboard is the simulator's: every key goes to the focus vessel's module (KESTREX1's
// thirteen, K W 5 6 7 8 A E 1 2 S C Esc, are named on the panel), but for the simulator's own:
// the main and retro throttle on the numeric keypad (+ and - step it, * cuts it; Up and Down
// hold full main or full retro while pressed), yaw on keypad 1 and 3 or Left and Right, held,
// and the page's space (pause) and f (camera), and Tab, which moves between the controls.

import { isTyping, worldKey } from './keyboard.js';

export const SPEEDS = [1, 2, 4, 10];

// KeyboardEvent.code of each key KESTREX1's documentation names, the word the server takes for
// it, and what it does.
export const MODULE_KEYS = [
  ['KeyK', 'K', 'Engine start'], ['KeyW', 'W', 'Fire laser'],
  ['Digit7', '7', 'Turret one way'], ['Digit8', '8', 'Turret other way'],
  ['Digit5', '5', 'Gun up'], ['Digit6', '6', 'Gun down'],
  ['KeyA', 'A', 'Hatch and airlock'], ['KeyE', 'E', 'EVA'],
  ['Digit1', '1', 'Next crew member'], ['Digit2', '2', 'Previous crew member'],
  ['Escape', 'ESC', 'Eject'], ['KeyS', 'S', 'Ship information'], ['KeyC', 'C', 'EVA mesh'],
];
// The named keys of the classes whose documentation gives them; any other class's keys are
// passed on all the same, unnamed.
export const CLASS_KEYS = new Map([['KESTREX1', MODULE_KEYS]]);
const THROTTLE_STEP = 0.1;
// The server tells the clock four times a second; past this a page holds the time it last had.
const STATUS_LATE_S = 0.6;

export class LiveSource {
  constructor(config) {
    this.live = true;
    this.path = config.socket || '/live';
    this.socket = null;
    this.status = null;   // the server's last status message
    this.errors = [];     // the server's error messages, latest last
    this.sent = [];       // {text, at}: what this page sent, latest last
    this.closed = null;   // {code, reason} once the socket closed
    this.listeners = [];
  }
  onMessage(f) { this.listeners.push(f); }
  start(replay) {
    const url = `${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}${this.path}`;
    const socket = new WebSocket(url);
    socket.binaryType = 'arraybuffer';
    socket.onmessage = (e) => {
      if (typeof e.data === 'string') {
        let m;
        try { m = JSON.parse(e.data); } catch (err) { return; }
        if (m.type === 'status') { this.status = m; this.statusAt = performance.now(); }
        if (m.type === 'error') { this.errors.push(m); if (this.errors.length > 50) this.errors.shift(); }
        for (const f of this.listeners) f(m);
      } else {
        replay.append(new Uint8Array(e.data));
      }
    };
    socket.onclose = (e) => {
      this.closed = { code: e.code, reason: e.reason };
      for (const f of this.listeners) f({ type: 'closed', code: e.code, reason: e.reason });
    };
    this.socket = socket;
  }
  // The world's step at `now` (performance.now()): the last status's, run on at its pace
  // while the world runs, for no longer than the status could be late; 0 before any status.
  worldStep(now, dt) {
    const s = this.status;
    if (!s) return 0;
    if (s.paused || this.closed) return s.step;
    const seconds = Math.min(STATUS_LATE_S, Math.max(0, (now - this.statusAt) / 1000));
    // A world behind real time runs at the share of its speed it last managed.
    const pace = s.speed * (s.behind && s.rate > 0 ? s.rate : 1);
    return s.step + (seconds * pace) / dt;
  }
  send(text) {
    if (!this.socket || this.socket.readyState !== WebSocket.OPEN) return false;
    this.socket.send(text);
    this.sent.push({ text, at: performance.now() });
    if (this.sent.length > 200) this.sent.shift();
    return true;
  }
}

// The person's controls: what the keys and the drive panel send.
export class LiveDrive {
  constructor(doc, source, player) {
    this.doc = doc;
    this.source = source;
    this.player = player;
    this.$ = (id) => doc.getElementById(id);
    this.main = 0;     // the keypad's main throttle level
    this.retro = 0;    // and its retro level
    this.held = new Set();
    this.sentThrottle = '';
    this.sentYaw = '';
    this.focusOptions = '';

    this.keysClass = null;  // the class whose keys the panel names
    this.$('drive-main').addEventListener('input', (e) => { this.main = Number(e.target.value); this.retro = 0; this.throttle(); });
    this.$('drive-retro').addEventListener('input', (e) => { this.retro = Number(e.target.value); this.main = 0; this.throttle(); });
    this.$('drive-yaw').addEventListener('input', (e) => this.sendYaw(Number(e.target.value)));
    this.$('drive-yaw').addEventListener('change', (e) => { e.target.value = '0'; this.sendYaw(0); });
    this.$('drive-focus').addEventListener('change', (e) => this.source.send(`focus ${e.target.value}`));
    // Ahead of the focused control, so that a slider or a list does not take the keys.
    window.addEventListener('keydown', (e) => this.keyDown(e), true);
    window.addEventListener('keyup', (e) => this.keyUp(e), true);
    window.addEventListener('blur', () => { this.held.clear(); this.throttle(); this.yaw(); });
  }

  key(word) { this.source.send(`key ${word}`); }

  // The panel's buttons: the named keys of the focus vessel's class, or a note that its keys
  // are passed on as pressed.
  showKeys(className) {
    if (className === this.keysClass) return;
    this.keysClass = className;
    const keys = this.$('drive-keys');
    const named = CLASS_KEYS.get(className);
    keys.replaceChildren();
    if (!named) {
      const note = this.doc.createElement('span');
      note.className = 'dim';
      note.textContent = className ? `${className}: its keys go to it as pressed` : '';
      keys.appendChild(note);
      return;
    }
    for (const [code, word, what] of named) {
      const b = this.doc.createElement('button');
      b.textContent = word === 'ESC' ? 'Esc' : word;
      b.title = what;
      b.dataset.key = word;
      b.dataset.code = code;
      b.addEventListener('click', () => this.key(word));
      keys.appendChild(b);
    }
  }

  keyDown(e) {
    if (isTyping(e.target) || e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.code === 'Space' || e.code === 'KeyF' || e.code === 'Tab') return;  // the page's own
    if (this.drives(e.code)) {
      e.preventDefault();
      this.steer(e.code);
      return;
    }
    const word = worldKey(e.code);
    if (word) {
      e.preventDefault();
      if (!e.repeat) this.key(word);
      this.flash(word);
    }
  }

  // The simulator's own keys: throttle and yaw.
  drives(code) {
    return ['NumpadAdd', 'NumpadSubtract', 'NumpadMultiply', 'ArrowUp', 'ArrowDown', 'ArrowLeft',
      'ArrowRight', 'Numpad1', 'Numpad3'].includes(code);
  }

  steer(code) {
    switch (code) {
      case 'NumpadAdd':
        if (this.retro > 0) this.retro = Math.max(0, this.retro - THROTTLE_STEP);
        else this.main = Math.min(1, this.main + THROTTLE_STEP);
        break;
      case 'NumpadSubtract':
        if (this.main > 0) this.main = Math.max(0, this.main - THROTTLE_STEP);
        else this.retro = Math.min(1, this.retro + THROTTLE_STEP);
        break;
      case 'NumpadMultiply': this.main = 0; this.retro = 0; break;
      case 'ArrowUp': case 'ArrowDown': case 'ArrowLeft': case 'ArrowRight': case 'Numpad1': case 'Numpad3':
        this.held.add(code);
        break;
      default: return;
    }
    this.main = Math.round(this.main * 10) / 10;
    this.retro = Math.round(this.retro * 10) / 10;
    this.throttle();
    this.yaw();
  }

  keyUp(e) {
    if (!this.held.delete(e.code)) return;
    e.preventDefault();
    this.throttle();
    this.yaw();
  }

  flash(word) {
    const b = this.$('drive-keys').querySelector(`[data-key="${word}"]`);
    if (!b) return;
    b.classList.add('pressed');
    setTimeout(() => b.classList.remove('pressed'), 150);
  }

  // What the throttle stands at: Up or Down held win over the keypad's levels.
  throttle() {
    let text;
    if (this.held.has('ArrowUp')) text = 'throttle main 1';
    else if (this.held.has('ArrowDown')) text = 'throttle retro 1';
    else if (this.retro > 0) text = `throttle retro ${this.retro}`;
    else text = `throttle main ${this.main}`;
    if (text !== this.sentThrottle && this.source.send(text)) this.sentThrottle = text;
  }

  // Yaw held: positive turns the vehicle to the right, as its tracks show.
  yaw() {
    const left = this.held.has('ArrowLeft') || this.held.has('Numpad1');
    const right = this.held.has('ArrowRight') || this.held.has('Numpad3');
    this.sendYaw(left === right ? 0 : right ? 1 : -1);
  }

  sendYaw(level) {
    const text = `yaw ${level}`;
    if (text !== this.sentYaw && this.source.send(text)) this.sentYaw = text;
  }

  togglePause() {
    const s = this.source.status;
    this.source.send(s && s.paused ? 'resume' : 'pause');
  }

  setSpeed(speed) { this.source.send(`speed ${speed}`); }

  // The panel as the world and the page's own levels stand.
  show(replay, step) {
    const s = this.source.status;
    const state = this.$('live-state');
    if (this.source.closed) {
      state.textContent = `disconnected${this.source.closed.reason ? `: ${this.source.closed.reason}` : ''}`;
      state.className = 'bad';
    } else if (!s) {
      state.textContent = 'connecting…';
      state.className = '';
    } else if (s.paused) {
      state.textContent = 'paused';
      state.className = 'dim';
    } else if (s.behind) {
      state.textContent = `behind real time: ${s.rate.toFixed(2)}× of ${s.speed}× (longest step ${s.longestStepMs.toFixed(1)} ms)`;
      state.className = 'bad';
    } else {
      state.textContent = `live · ${s.speed}× real time`;
      state.className = 'ok';
    }
    if (s) this.$('live-pages').textContent = `${s.pages} page${s.pages === 1 ? '' : 's'} watching`;
    const t = this.sentThrottle.split(' ');
    const level = t.length === 3 ? Number(t[2]) : 0;
    this.$('drive-main').value = String(t[1] === 'main' ? level : 0);
    this.$('drive-retro').value = String(t[1] === 'retro' ? level : 0);
    const yaw = this.sentYaw ? Number(this.sentYaw.split(' ')[1]) : 0;
    if (this.doc.activeElement !== this.$('drive-yaw')) this.$('drive-yaw').value = String(yaw);
    this.$('drive-levels').textContent = `main ${t[1] === 'main' ? level.toFixed(1) : '0.0'} · retro ${t[1] === 'retro' ? level.toFixed(1) : '0.0'} · yaw ${yaw}`;

    // The vessels to give the focus to, and the one that has it.
    const k = Math.floor(step);
    const alive = replay.vessels.filter((v) => v && v.aliveAt(k));
    const names = alive.map((v) => v.name).join('\n');
    const select = this.$('drive-focus');
    if (names !== this.focusOptions) {
      select.replaceChildren(...alive.map((v) => {
        const o = this.doc.createElement('option');
        o.value = v.name;
        o.textContent = `${v.name} (${v.className})`;
        return o;
      }));
      this.focusOptions = names;
    }
    const focus = replay.vessels[replay.focusAt(k)];
    if (focus && this.doc.activeElement !== select) select.value = focus.name;
    this.showKeys(focus ? focus.className : null);
    const error = this.source.errors[this.source.errors.length - 1];
    this.$('live-error').textContent = error ? `${error.error}${error.input ? ` (“${error.input}”)` : ''}` : '';
  }
}
