// How many frames a second the page draws while the replay plays, so that it can say when the
// renderer does not keep up: time then still follows the wall clock, and moments are skipped.

const WINDOW_MS = 1000;
// Below this many frames a second motion shows in jumps, and the page says why.
export const SLOW_FPS = 15;

export class FrameRate {
  constructor() { this.times = []; }
  reset() { this.times.length = 0; }
  frame(now) {
    this.times.push(now);
    // The last second of frames, and the frame before it, so that the span covers a second.
    while (this.times.length > 2 && now - this.times[1] >= WINDOW_MS) this.times.shift();
  }
  // Frames a second over the last second of play, once there was a second of it; null before.
  fps() {
    const n = this.times.length;
    if (n < 2 || this.times[n - 1] - this.times[0] < WINDOW_MS) return null;
    return (n - 1) / ((this.times[n - 1] - this.times[0]) / 1000);
  }
  // The frame rate when it is too low for smooth motion, else null.
  slow() {
    const f = this.fps();
    return f !== null && f < SLOW_FPS ? f : null;
  }
}
