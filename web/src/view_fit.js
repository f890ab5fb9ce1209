// What moves with the camera: the patch of ground the sun's shadows cover and the grid's
// spacing grow with the distance the camera looks from; and the chase camera's place behind a
// vessel.
import * as THREE from 'three';

// Shadows cover at least this many metres either side of what the camera looks at.
const SHADOW_MIN = 40;
const SHADOW_MAX = 400;
const SUN_DISTANCE = 60;  // beyond the shadowed patch

const snap = (x, s) => Math.round(x / s) * s;

// Fits the sun's shadow and the grids to the view around `target`, the sun coming from
// direction `sun` (unit, three.js frame).
export function fitToView(scene, target, sun) {
  const distance = scene.camera.position.distanceTo(target);
  const half = Math.min(SHADOW_MAX, Math.max(SHADOW_MIN, Math.ceil(distance / 10) * 10));
  const c = scene.sun.shadow.camera;
  if (c.right !== half) {
    c.left = -half; c.right = half; c.top = half; c.bottom = -half;
    c.far = 2 * (half + SUN_DISTANCE);
    c.updateProjectionMatrix();
  }
  const away = half + SUN_DISTANCE;
  scene.sun.position.set(target.x + sun[0] * away, target.y + sun[1] * away, target.z + sun[2] * away);
  scene.sun.target.position.copy(target);
  // A metre's grid near the ground, ten metres' from afar (and a hundred's from farther).
  const scale = Math.pow(10, Math.max(0, Math.floor(Math.log10(Math.max(1, distance) / 25))));
  scene.fine.scale.setScalar(scale);
  scene.grid.scale.setScalar(scale);
  scene.fine.position.set(snap(target.x, scale), 0.015, snap(target.z, scale));
  scene.grid.position.set(snap(target.x, 10 * scale), 0.01, snap(target.z, 10 * scale));
}

// The chase camera's offset from the vessel: as far and as high as `offset` is, behind the
// vessel of attitude `q` (three.js frame; its forward is -z).
export function chaseOffset(offset, q) {
  const forward = new THREE.Vector3(0, 0, -1).applyQuaternion(q);
  forward.y = 0;
  if (forward.lengthSq() < 1e-9) return offset;
  forward.normalize();
  const across = Math.max(1, Math.hypot(offset.x, offset.z));
  const height = Math.max(offset.y, 1);
  return forward.multiplyScalar(-across).setY(height);
}
