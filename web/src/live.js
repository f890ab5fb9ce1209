// The live page: the world's recording as its server streams it over a WebSocket (the same
// records a recording file holds), and the person's inputs sent back, one text message each,
// as the script's verbs without their time (key K, throttle main 1, yaw -1, focus NAME) and the
// clock's own (pause, resume, speed N).
//
// The keyboard is the simulator's: the module's thirteen keys (K W 5 6 7 8 A E 1 2 S C Esc),
// the main and retro throttle on the numeric keypad (+ and - step it, * cuts it; Up and Down
// hold full main or full retro while pressed) and yaw on keypad 1 and 3 or Left and Right,
// held.

export const SPEEDS = [1, 2, 4, 10];

// KeyboardEvent.code of each module key and the word the server takes for it.
export const MODULE_KEYS = [
  ['KeyK', 'K', 'Engine start'], ['KeyW', 'W', 'Fire laser'],
  ['Digit7', '7', 'Turret one way'], ['Digit8', '8', 'Turret other way'],
  ['Digit5', '5', 'Gun up'], ['Digit6', '6', 'Gun down'],
  ['KeyA', 'A', 'Hatch and airlock'], ['KeyE', 'E', 'EVA'],
  ['Digit1', '1', 'Next crew member'], ['Digit2', '2', 'Previous crew member'],
  ['Escape', 'ESC', 'Eject'], ['KeyS', 'S', 'Ship information'], ['KeyC', 'C', 'EVA mesh'],
];
const THROTTLE_STEP = 0.1;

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
        if (m.type === 'status') this.status = m;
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

    const keys = this.$('drive-keys');
    for (const [code, word, what] of MODULE_KEYS) {
      const b = doc.createElement('button');
      b.textContent = word === 'ESC' ? 'Esc' : word;
      b.title = what;
      b.dataset.key = word;
      b.addEventListener('click', () => this.key(word));
      keys.appendChild(b);
      b.dataset.code = code;
    }
    this.$('drive-main').addEventListener('input', (e) => { this.main = Number(e.target.value); this.retro = 0; this.throttle(); });
    this.$('drive-retro').addEventListener('input', (e) => { this.retro = Number(e.target.value); this.main = 0; this.throttle(); });
    this.$('drive-yaw').addEventListener('input', (e) => this.sendYaw(Number(e.target.value)));
    this.$('drive-yaw').addEventListener('change', (e) => { e.target.value = '0'; this.sendYaw(0); });
    this.$('drive-focus').addEventListener('change', (e) => this.source.send(`focus ${e.target.value}`));
    doc.addEventListener('keydown', (e) => this.keyDown(e));
    doc.addEventListener('keyup', (e) => this.keyUp(e));
    window.addEventListener('blur', () => { this.held.clear(); this.throttle(); this.yaw(); });
  }

  key(word) { this.source.send(`key ${word}`); }

  keyDown(e) {
    if (e.target.tagName === 'SELECT' || e.target.tagName === 'INPUT' || e.ctrlKey || e.metaKey || e.altKey) return;
    const module = MODULE_KEYS.find(([code]) => code === e.code);
    if (module) {
      e.preventDefault();
      if (!e.repeat) this.key(module[1]);
      this.flash(module[1]);
      return;
    }
    switch (e.code) {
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
        this.held.add(e.code);
        break;
      default: return;
    }
    e.preventDefault();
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
    const error = this.source.errors[this.source.errors.length - 1];
    this.$('live-error').textContent = error ? `${error.error}${error.input ? ` (“${error.input}”)` : ''}` : '';
  }
}
