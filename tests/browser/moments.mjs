// The moments of the demo the browser tests look at (seconds): the start, the engine starting,
// driving, turning, reversing, the turret and gun moving, the beam on and off, the hatch
// opening, the astronaut out, the end.
export const MOMENTS = [0, 0.5, 0.52, 3, 8, 10, 12.5, 13, 15, 16.02, 16.06, 16.1, 16.14, 17, 18.6, 19.5, 21];
