// The 3D scene: ground, sky, lights and shadows, every vessel drawn from its mesh with its
// animations applied (one instanced draw per mesh group, however many vessels share the mesh),
// trajectories on the ground, and a camera that follows a vessel or orbits freely.
//
// The host's frames are left-handed (x right or east, y up, z forward or north); three.js is
// right-handed, so every position, normal and pose has its z turned around on the way in.
import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import { groupPose } from './pose.js';

const SKY = 0xbfd4e6;
const GROUND = 0xcdbf9c;
const ONE = new THREE.Vector3(1, 1, 1);

// A mesh group's geometry in three.js's frame: z turned round, so the winding is too.
function groupGeometry(g) {
  const positions = g.positions.slice(), normals = g.normals.slice();
  for (let i = 2; i < positions.length; i += 3) { positions[i] = -positions[i]; normals[i] = -normals[i]; }
  const indices = new Uint32Array(g.indices.length);
  for (let i = 0; i < g.indices.length; i += 3) {
    indices[i] = g.indices[i]; indices[i + 1] = g.indices[i + 2]; indices[i + 2] = g.indices[i + 1];
  }
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
  geometry.setAttribute('normal', new THREE.BufferAttribute(normals, 3));
  geometry.setIndex(new THREE.BufferAttribute(indices, 1));
  geometry.computeBoundingSphere();
  return geometry;
}

function groupMaterial(g) {
  const color = new THREE.Color().setRGB(g.color[0], g.color[1], g.color[2], THREE.SRGBColorSpace);
  if (g.glow) return new THREE.MeshBasicMaterial({ color });
  // Lambert shading: the low-poly parts look the same as with a physical material, and it
  // costs far less per pixel, which a software renderer feels.
  if (g.glass) return new THREE.MeshLambertMaterial({ color, transparent: true, opacity: 0.3, depthWrite: false });
  return new THREE.MeshLambertMaterial({ color });
}

// A host pose (rot row by row, shift) as a three.js matrix, z turned round.
function poseMatrix(pose, m) {
  const r = pose.rot, s = pose.shift;
  m.set(r[0], r[1], -r[2], s[0],
        r[3], r[4], -r[5], s[1],
        -r[6], -r[7], r[8], -s[2],
        0, 0, 0, 1);
  return m;
}

// A vessel's place (position and attitude quaternion, host frame) as a three.js matrix, z turned
// round; `position` and `quaternion` are set on the way.
function vesselMatrix(pose, position, quaternion, m) {
  position.set(pose.pos[0], pose.pos[1], -pose.pos[2]);
  quaternion.set(-pose.q[0], -pose.q[1], pose.q[2], pose.q[3]);
  return m.compose(position, quaternion, ONE);
}

// Where a mesh group stands: its pose within the vessel, after the mesh's offset, placed by the
// vessel's matrix.
function groupMatrix(vessel, pose, offset, m) {
  return poseMatrix(pose, m).premultiply(vessel).multiply(offset);
}

// One mesh drawn for many vessels: an instanced mesh per group that has geometry.
class MeshSet {
  constructor(scene, mesh) {
    this.scene = scene;
    this.groups = [];
    this.capacity = 0;
    // A set made while vessels are being placed is in use from that moment on.
    this.used = 0;
    this.ids = [];  // the vessel drawn in each slot, for picking
    mesh.groups.forEach((g, index) => {
      if (!g.indices.length) return;
      this.groups.push({ index, geometry: groupGeometry(g), material: groupMaterial(g), glass: g.glass, glow: g.glow, object: null });
    });
    this.grow(8);
  }
  grow(capacity) {
    for (const g of this.groups) {
      if (g.object) { this.scene.remove(g.object); g.object.dispose(); }
      g.object = new THREE.InstancedMesh(g.geometry, g.material, capacity);
      g.object.instanceMatrix.setUsage(THREE.DynamicDrawUsage);
      g.object.castShadow = !g.glass;
      g.object.receiveShadow = !g.glass && !g.glow;
      g.object.frustumCulled = false;
      g.object.count = 0;
      if (g.glass) g.object.renderOrder = 1;
      this.scene.add(g.object);
    }
    this.capacity = capacity;
  }
  begin() { this.used = 0; }
  // Room for one more vessel; its slot.
  slot(id) {
    if (this.used === this.capacity) this.grow(this.capacity * 2);
    this.ids[this.used] = id;
    return this.used++;
  }
  end() {
    for (const g of this.groups) {
      g.object.count = this.used;
      g.object.instanceMatrix.needsUpdate = true;
      // The instances moved: the bounds a ray is first tried against are made anew when asked.
      g.object.boundingSphere = null;
    }
  }
}

// Ground tracks of every vessel in one draw: each vertex knows its step, and the shader leaves
// out what lies after the moment shown.
class Trails {
  constructor(scene) {
    this.material = new THREE.ShaderMaterial({
      uniforms: { now: { value: 0 }, color: { value: new THREE.Color(0x8a4b2a) } },
      vertexShader: 'attribute float step; varying float vStep; void main() { vStep = step; gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0); }',
      fragmentShader: 'uniform float now; uniform vec3 color; varying float vStep; void main() { if (vStep > now) discard; gl_FragColor = vec4(color, 0.9); }',
      transparent: true,
    });
    this.object = null;
    this.scene = scene;
  }
  build(replay) {
    const points = [], steps = [];
    for (const v of replay.vessels) {
      if (!v) continue;
      const s = v.position;
      let last = null;
      for (let i = 0; i < s.length; i++) {
        const x = s.value(i, 0), z = -s.value(i, 2), step = s.steps[i];
        if (last) {
          const d = Math.hypot(x - last.x, z - last.z);
          if (d < 0.25 && i + 1 < s.length) continue;  // a point every quarter metre is enough
          if (d > 0.01) {
            points.push(last.x, 0.04, last.z, x, 0.04, z);
            steps.push(last.step, step);
          }
        }
        last = { x, z, step };
      }
    }
    if (this.object) { this.scene.remove(this.object); this.object.geometry.dispose(); }
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(new Float32Array(points), 3));
    geometry.setAttribute('step', new THREE.BufferAttribute(new Float32Array(steps), 1));
    this.object = new THREE.LineSegments(geometry, this.material);
    this.object.frustumCulled = false;
    this.scene.add(this.object);
  }
  show(step) { this.material.uniforms.now.value = step; }
}

export class Scene {
  constructor(canvas) {
    this.canvas = canvas;
    this.renderer = new THREE.WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
    this.renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
    this.renderer.shadowMap.enabled = true;
    this.renderer.shadowMap.type = THREE.PCFSoftShadowMap;
    this.scene = new THREE.Scene();
    this.scene.background = new THREE.Color(SKY);
    this.scene.fog = new THREE.Fog(SKY, 250, 900);

    this.camera = new THREE.PerspectiveCamera(45, 1, 0.1, 3000);
    this.camera.position.set(14, 9, 16);
    this.controls = new OrbitControls(this.camera, canvas);
    this.controls.target.set(0, 0, 0);
    this.controls.maxPolarAngle = Math.PI * 0.495;
    this.controls.minDistance = 3;
    this.controls.maxDistance = 800;
    this.controls.enableDamping = false;

    this.scene.add(new THREE.HemisphereLight(0xeaf2ff, 0x8a7a5a, 1.4));
    this.sun = new THREE.DirectionalLight(0xfff2dd, 2.2);
    this.sun.castShadow = true;
    this.sun.shadow.mapSize.set(2048, 2048);
    const c = this.sun.shadow.camera;
    c.left = -40; c.right = 40; c.top = 40; c.bottom = -40; c.near = 1; c.far = 200;
    this.sun.shadow.bias = -0.0005;
    this.scene.add(this.sun, this.sun.target);

    const ground = new THREE.Mesh(new THREE.PlaneGeometry(4000, 4000), new THREE.MeshLambertMaterial({ color: GROUND }));
    ground.rotation.x = -Math.PI / 2;
    ground.receiveShadow = true;
    this.scene.add(ground);
    this.grid = new THREE.GridHelper(400, 40, 0x7d7256, 0xa39776);
    this.grid.position.y = 0.01;
    this.fine = new THREE.GridHelper(40, 40, 0x9c906e, 0xb3a785);
    this.fine.position.y = 0.015;
    this.scene.add(this.grid, this.fine);

    this.selectionRing = new THREE.Mesh(new THREE.RingGeometry(1, 1.04, 64), new THREE.MeshBasicMaterial({ color: 0xe8a33d, transparent: true, opacity: 0.55, depthWrite: false }));
    this.selectionRing.rotation.x = -Math.PI / 2;
    this.scene.add(this.selectionRing);

    this.meshSets = new Map();
    this.boxes = null;
    this.trails = new Trails(this.scene);
    this.follow = true;
    this.sunDirection = [0.43, 0.86, 0.29];
    this.lastFollowed = null;
    this.tmpV = new THREE.Matrix4();
    this.tmpG = new THREE.Matrix4();
    this.tmpO = new THREE.Matrix4();
    this.tmpQ = new THREE.Quaternion();
    this.tmpP = new THREE.Vector3();
    this.poseOut = { pos: [0, 0, 0], q: [0, 0, 0, 1] };
    this.positions = new Map();  // vessel id -> three.js position at the moment shown
    this.sizes = new Map();
    this.covered = 0;  // CSS pixels on the right under the side panel
  }

  // `covered` pixels on the right are under the side panel: the view's centre moves left by
  // half of that, so that what the camera looks at stands in the middle of what is seen.
  resize(width, height, covered = 0) {
    this.covered = covered;
    this.renderer.setSize(width, height, false);
    this.camera.aspect = width / Math.max(1, height);
    if (covered > 0 && covered < width / 2) {
      this.camera.setViewOffset(width, height, covered / 2, 0, width, height);
    } else {
      this.camera.clearViewOffset();
    }
    this.camera.updateProjectionMatrix();
  }

  meshSet(replay, name) {
    if (!this.meshSets.has(name)) {
      const mesh = replay.meshes.get(name);
      this.meshSets.set(name, mesh ? new MeshSet(this.scene, mesh) : null);
    }
    return this.meshSets.get(name);
  }

  boxSet() {
    if (!this.boxes) {
      this.boxes = new MeshSet(this.scene, { groups: [{ label: 'box', color: [0.7, 0.3, 0.3], glow: false, glass: false,
        positions: new THREE.BoxGeometry(1, 1, 1).toNonIndexed().getAttribute('position').array,
        normals: new THREE.BoxGeometry(1, 1, 1).toNonIndexed().getAttribute('normal').array,
        indices: Uint32Array.from({ length: 36 }, (_, i) => i) }] });
    }
    return this.boxes;
  }

  trailsChanged(replay) { this.trails.build(replay); }

  // Places every vessel alive at `step` (fractional between steps).
  update(replay, step, selectedId) {
    const k = Math.floor(step);
    for (const set of this.meshSets.values()) if (set) set.begin();
    if (this.boxes) this.boxes.begin();
    this.positions.clear();
    for (const v of replay.vessels) {
      if (!v || !v.aliveAt(k) || !v.definitions.length) continue;
      const d = v.definitionAt(k);
      const states = replay.statesAt(v, k);
      vesselMatrix(replay.poseAt(v, step, this.poseOut), this.tmpP, this.tmpQ, this.tmpV);
      this.positions.set(v.id, this.tmpP.clone());
      this.sizes.set(v.id, v.size);
      let drawn = false;
      d.meshes.forEach((m, meshIndex) => {
        if (!(m.visibility & 1)) return;
        const set = this.meshSet(replay, m.name);
        if (!set) return;
        drawn = true;
        const slot = set.slot(v.id);
        this.tmpO.makeTranslation(m.offset[0], m.offset[1], -m.offset[2]);
        for (const g of set.groups) {
          if (d.plan.has(meshIndex + ':' + g.index)) {
            groupMatrix(this.tmpV, groupPose(d, states, meshIndex, g.index), this.tmpO, this.tmpG);
          } else {
            this.tmpG.multiplyMatrices(this.tmpV, this.tmpO);
          }
          g.object.setMatrixAt(slot, this.tmpG);
        }
      });
      if (!drawn) {
        const set = this.boxSet();
        const slot = set.slot(v.id);
        const size = Math.max(0.2, v.size);
        this.tmpG.copy(this.tmpV).multiply(new THREE.Matrix4().makeScale(size, size, size));
        set.groups[0].object.setMatrixAt(slot, this.tmpG);
      }
    }
    for (const set of this.meshSets.values()) if (set) set.end();
    if (this.boxes) this.boxes.end();
    this.trails.show(step);

    const selected = this.positions.get(selectedId);
    this.selectionRing.visible = !!selected;
    if (selected) {
      const v = replay.vessels[selectedId];
      const r = Math.max(1, v.size * 0.55);
      this.selectionRing.scale.set(r, r, r);
      this.selectionRing.position.set(selected.x, 0.03, selected.z);
    }
    this.followVessel(selected, selectedId);
  }

  // Follow mode keeps the camera's offset from the vessel; free mode leaves it where it is.
  followVessel(position, id) {
    if (!position) return;
    if (this.follow) {
      if (this.lastFollowed !== id) {
        this.controls.target.copy(position);
        this.camera.position.copy(position).add(new THREE.Vector3(14, 9, 16));
      } else {
        const delta = position.clone().sub(this.controls.target);
        this.controls.target.add(delta);
        this.camera.position.add(delta);
      }
      this.lastFollowed = id;
    } else {
      this.lastFollowed = null;
    }
  }

  render() {
    const t = this.controls.target;
    this.controls.update();
    const d = this.sunDirection;
    this.sun.position.set(t.x + d[0] * 70, t.y + d[1] * 70, t.z + d[2] * 70);
    this.sun.target.position.copy(t);
    const snap = (x, s) => Math.round(x / s) * s;
    this.grid.position.set(snap(t.x, 10), 0.01, snap(t.z, 10));
    this.fine.position.set(snap(t.x, 1), 0.015, snap(t.z, 1));
    this.renderer.render(this.scene, this.camera);
  }

  // Puts the camera at `distance` metres from what it looks at, from `azimuth` degrees (0: from
  // behind a vessel heading north, 90: from its right) and `elevation` degrees above the ground.
  view(azimuth, elevation, distance) {
    const a = (azimuth * Math.PI) / 180, e = (elevation * Math.PI) / 180;
    const offset = new THREE.Vector3(Math.sin(a) * Math.cos(e), Math.sin(e), Math.cos(a) * Math.cos(e)).multiplyScalar(distance);
    this.camera.position.copy(this.controls.target).add(offset);
    this.controls.update();
  }

  // Where the corners of a group of a vessel's mesh stand on the drawing buffer (pixels, from
  // the top left) at the moment last placed, and the middles of its triangles; null when the
  // vessel or the group is not drawn.
  groupScreenPoints(replay, v, step, meshIndex, group) {
    const k = Math.floor(step);
    const d = v.definitionAt(k);
    const m = d && d.meshes[meshIndex];
    const mesh = m && replay.meshes.get(m.name);
    const g = mesh && mesh.groups[group];
    if (!g || !g.positions.length) return null;
    const vessel = vesselMatrix(replay.poseAt(v, step, { pos: [0, 0, 0], q: [0, 0, 0, 1] }),
      new THREE.Vector3(), new THREE.Quaternion(), new THREE.Matrix4());
    const matrix = groupMatrix(vessel, groupPose(d, replay.statesAt(v, k), meshIndex, group),
      new THREE.Matrix4().makeTranslation(m.offset[0], m.offset[1], -m.offset[2]), new THREE.Matrix4());
    const size = new THREE.Vector2();
    this.renderer.getDrawingBufferSize(size);
    this.camera.updateMatrixWorld();
    const p = new THREE.Vector3();
    const project = (x, y, z) => {
      p.set(x, y, z).applyMatrix4(matrix).project(this.camera);
      return { x: (p.x + 1) / 2 * size.x, y: (1 - p.y) / 2 * size.y };
    };
    const at = (i, k) => g.positions[i * 3 + k] * (k === 2 ? -1 : 1);
    const corners = [], middles = [];
    for (let i = 0; i < g.positions.length / 3; i++) corners.push(project(at(i, 0), at(i, 1), at(i, 2)));
    for (let t = 0; t < g.indices.length; t += 3) {
      const [a, b, c] = [g.indices[t], g.indices[t + 1], g.indices[t + 2]];
      middles.push(project(...[0, 1, 2].map((k) => (at(a, k) + at(b, k) + at(c, k)) / 3)));
    }
    return { corners, middles };
  }

  // The box on the drawing buffer (pixels, from the top left) that a group of a vessel's mesh
  // covers at the moment last placed; null when the vessel or the group is not drawn.
  groupScreenBox(replay, v, step, meshIndex, group) {
    const points = this.groupScreenPoints(replay, v, step, meshIndex, group);
    if (!points) return null;
    const box = { x0: Infinity, y0: Infinity, x1: -Infinity, y1: -Infinity };
    for (const { x, y } of points.corners) {
      box.x0 = Math.min(box.x0, x); box.x1 = Math.max(box.x1, x);
      box.y0 = Math.min(box.y0, y); box.y1 = Math.max(box.y1, y);
    }
    return box;
  }

  // The drawing buffer's pixels, RGBA rows from the bottom up.
  pixels() {
    const gl = this.renderer.getContext();
    const size = new THREE.Vector2();
    this.renderer.getDrawingBufferSize(size);
    const data = new Uint8Array(size.x * size.y * 4);
    gl.readPixels(0, 0, size.x, size.y, gl.RGBA, gl.UNSIGNED_BYTE, data);
    return { width: size.x, height: size.y, data };
  }

  // Where a vessel is on the screen, for its label; null when behind the camera.
  screenPosition(id, width, height) {
    const p = this.positions.get(id);
    if (!p) return null;
    const size = this.sizes.get(id) || 1;
    const v = p.clone().add(new THREE.Vector3(0, Math.min(3.2, size * 1.2 + 0.3), 0)).project(this.camera);
    if (v.z > 1) return null;
    return { x: (v.x + 1) / 2 * width, y: (1 - v.y) / 2 * height };
  }

  // How far a vessel placed at the moment shown is from the camera (m); Infinity when not drawn.
  cameraDistance(id) {
    const p = this.positions.get(id);
    return p ? p.distanceTo(this.camera.position) : Infinity;
  }

  // The vessel whose drawn surface is under a screen point (CSS pixels from the canvas's top
  // left), the nearest to the camera; -1 when none is.
  pick(x, y, width, height) {
    const ray = new THREE.Raycaster();
    ray.setFromCamera(new THREE.Vector2((x / width) * 2 - 1, 1 - (y / height) * 2), this.camera);
    const sets = [...this.meshSets.values(), this.boxes].filter((set) => set && set.used > 0);
    const objects = [], owners = new Map();
    for (const set of sets) {
      for (const g of set.groups) { objects.push(g.object); owners.set(g.object, set); }
    }
    for (const hit of ray.intersectObjects(objects, false)) {
      const set = owners.get(hit.object);
      if (hit.instanceId !== undefined && hit.instanceId < set.used) return set.ids[hit.instanceId];
    }
    return -1;
  }
}
