// The moment in the page's address: #t=SECONDS goes to that moment when the page opens and
// whenever the address changes, and the address follows the moment shown (at most once a
// second while playing), so that it can be copied to show someone the same moment.
const FOLLOW_MS = 1000;

export function hashTime(hash) {
  const m = /^#t=([0-9]+(?:\.[0-9]*)?)$/.exec(hash);
  return m ? Number(m[1]) : null;
}

export class Address {
  constructor(player) {
    this.player = player;
    this.written = location.hash;
    this.at = 0;
    window.addEventListener('hashchange', () => {
      if (location.hash === this.written) return;
      this.written = location.hash;
      this.go();
    });
  }
  // Goes to the address's moment; false when it names none.
  go() {
    const t = hashTime(location.hash);
    if (t === null) return false;
    this.player.pause();
    this.player.seekStep(Math.round(t / this.player.replay.dt));
    return true;
  }
  follow(seconds, playing) {
    const now = performance.now();
    if (playing && now - this.at < FOLLOW_MS) return;
    const hash = `#t=${seconds.toFixed(3)}`;
    if (hash === this.written) return;
    this.at = now;
    this.written = hash;
    history.replaceState(null, '', hash);
  }
}
