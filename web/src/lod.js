// Level of detail: a vessel that would cover only a few pixels is drawn as one box of its
// mesh's size and colour, all such boxes in one instanced draw, rather than as every group of
// its mesh. The vessel followed is always drawn whole.
import * as THREE from 'three';

// Below this many pixels across, a vessel is a box.
export const BOX_PIXELS = 40;

// The box around a definition's meshes (host frame, z turned round as three.js has it) and
// their colour, weighted by vertices; kept on the definition.
function outline(replay, d) {
  if (d.outline) return d.outline;
  const lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
  const color = [0, 0, 0];
  let weight = 0;
  for (const m of d.meshes) {
    if (!(m.visibility & 1)) continue;
    const mesh = replay.meshes.get(m.name);
    if (!mesh) continue;
    for (const g of mesh.groups) {
      if (!g.indices.length || g.glass) continue;
      const p = g.positions;
      for (let i = 0; i < p.length; i += 3) {
        const x = p[i] + m.offset[0], y = p[i + 1] + m.offset[1], z = -(p[i + 2] + m.offset[2]);
        if (x < lo[0]) lo[0] = x; if (x > hi[0]) hi[0] = x;
        if (y < lo[1]) lo[1] = y; if (y > hi[1]) hi[1] = y;
        if (z < lo[2]) lo[2] = z; if (z > hi[2]) hi[2] = z;
      }
      const n = p.length / 3;
      for (let k = 0; k < 3; k++) color[k] += g.color[k] * n;
      weight += n;
    }
  }
  if (!weight) { d.outline = null; return null; }
  d.outline = {
    center: new THREE.Vector3((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2),
    scale: new THREE.Vector3(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]),
    across: Math.hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]),
    color: new THREE.Color().setRGB(color[0] / weight, color[1] / weight, color[2] / weight, THREE.SRGBColorSpace),
  };
  return d.outline;
}

export class Boxes {
  constructor(scene) {
    this.scene = scene;
    this.geometry = new THREE.BoxGeometry(1, 1, 1);
    this.material = new THREE.MeshLambertMaterial({ color: 0xffffff });
    this.object = null;
    this.capacity = 0;
    this.used = 0;
    this.ids = [];  // the vessel drawn in each slot, for picking
    this.pixelsPerMetre = 1000;  // at one metre's distance
    this.camera = new THREE.Vector3();
    this.tmp = new THREE.Matrix4();
    this.grow(64);
  }
  grow(capacity) {
    const old = this.object;
    this.object = new THREE.InstancedMesh(this.geometry, this.material, capacity);
    this.object.instanceMatrix.setUsage(THREE.DynamicDrawUsage);
    this.object.setColorAt(0, new THREE.Color());
    this.object.castShadow = true;
    this.object.receiveShadow = true;
    this.object.frustumCulled = false;
    if (old) {
      this.object.instanceMatrix.array.set(old.instanceMatrix.array);
      this.object.instanceColor.array.set(old.instanceColor.array);
      this.scene.remove(old);
      old.dispose();
    }
    this.object.count = 0;
    this.scene.add(this.object);
    this.capacity = capacity;
  }
  // Before a frame's vessels: where the camera is and how many pixels a metre covers.
  begin(camera, height) {
    this.used = 0;
    this.camera.copy(camera.position);
    this.pixelsPerMetre = height / (2 * Math.tan((camera.fov * Math.PI) / 360)) / (camera.zoom || 1);
  }
  // Draws the vessel of definition `d`, at `position` with matrix `vessel`, as a box when it is
  // that small on the screen; false when it is to be drawn whole.
  place(replay, d, position, vessel, id) {
    const o = outline(replay, d);
    if (!o) return false;
    const distance = position.distanceTo(this.camera);
    if ((o.across / Math.max(distance, 1e-3)) * this.pixelsPerMetre >= BOX_PIXELS) return false;
    if (this.used === this.capacity) this.grow(this.capacity * 2);
    this.tmp.makeScale(o.scale.x, o.scale.y, o.scale.z).setPosition(o.center).premultiply(vessel);
    this.object.setMatrixAt(this.used, this.tmp);
    this.object.setColorAt(this.used, o.color);
    this.ids[this.used++] = id;
    return true;
  }
  // As a mesh set has them, for picking.
  get groups() { return [{ object: this.object }]; }
  end() {
    this.object.count = this.used;
    this.object.instanceMatrix.needsUpdate = true;
    this.object.instanceColor.needsUpdate = true;
  }
}
