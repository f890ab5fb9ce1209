// Which vessels get a name label, and where: the followed and the selected vessels always,
// then the nearest to the camera, as many as fit on the screen without covering another label.

export const MAX_LABELS = 40;
// A label's box in CSS pixels, as style.css draws it: about 7 px a letter and its padding.
const LETTER = 7, PADDING = 12, HEIGHT = 18, GAP = 2;

function boxOf(c) {
  const w = c.text.length * LETTER + PADDING;
  // Drawn centred above its point (translate(-50%, -100%)).
  return { x0: c.x - w / 2 - GAP, x1: c.x + w / 2 + GAP, y0: c.y - HEIGHT - GAP, y1: c.y + GAP };
}

const overlap = (a, b) => a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;

// `candidates`: {x, y, text, distance, always} on the screen; `view` the part of it that no
// panel covers ({x0, y0, x1, y1}). The ones kept, those marked `always` first, then by
// distance; none overlaps another.
export function placeLabels(candidates, view, max = MAX_LABELS) {
  // A label wholly on the screen; the followed and selected ones as long as their vessel is.
  const inside = (c) => {
    if (c.always) return c.x >= view.x0 && c.x <= view.x1 && c.y >= view.y0 && c.y <= view.y1;
    const b = boxOf(c);
    return b.x0 >= view.x0 && b.x1 <= view.x1 && b.y0 >= view.y0 && b.y1 <= view.y1;
  };
  const order = candidates
    .filter(inside)
    .sort((a, b) => (b.always ? 1 : 0) - (a.always ? 1 : 0) || a.distance - b.distance);
  const kept = [], boxes = [];
  for (const c of order) {
    if (kept.length >= max) break;
    const box = boxOf(c);
    if (!c.always && boxes.some((b) => overlap(b, box))) continue;
    kept.push(c);
    boxes.push(box);
  }
  return kept;
}
