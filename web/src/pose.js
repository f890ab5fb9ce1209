// How the host places a mesh group at given animation states, done exactly as the host does it
// (sim::GroupTransform): a point p of the group, in the vessel frame as modelled, goes to
// rot * p + shift. Matrices are 9 numbers, row by row, in the host's frame.

const IDENTITY = [1, 0, 0, 0, 1, 0, 0, 0, 1];

function mul(a, b) {
  return [
    a[0] * b[0] + a[1] * b[3] + a[2] * b[6], a[0] * b[1] + a[1] * b[4] + a[2] * b[7], a[0] * b[2] + a[1] * b[5] + a[2] * b[8],
    a[3] * b[0] + a[4] * b[3] + a[5] * b[6], a[3] * b[1] + a[4] * b[4] + a[5] * b[7], a[3] * b[2] + a[4] * b[5] + a[5] * b[8],
    a[6] * b[0] + a[7] * b[3] + a[8] * b[6], a[6] * b[1] + a[7] * b[4] + a[8] * b[7], a[6] * b[2] + a[7] * b[5] + a[8] * b[8],
  ];
}

function apply(m, v) {
  return [m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2], m[6] * v[0] + m[7] * v[1] + m[8] * v[2]];
}

// a after b
function compose(a, b) {
  const s = apply(a.rot, b.shift);
  return { rot: mul(a.rot, b.rot), shift: [s[0] + a.shift[0], s[1] + a.shift[1], s[2] + a.shift[2]] };
}

function normalized(a) {
  const l = Math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  return l > 0 ? [a[0] * (1 / l), a[1] * (1 / l), a[2] * (1 / l)] : a;
}

// Rodrigues, as the host writes it.
function axisRotation(k, angle) {
  const s = Math.sin(angle), c = Math.cos(angle), t = 1 - c;
  return [
    t * k[0] * k[0] + c, t * k[0] * k[1] - s * k[2], t * k[0] * k[2] + s * k[1],
    t * k[0] * k[1] + s * k[2], t * k[1] * k[1] + c, t * k[1] * k[2] - s * k[0],
    t * k[0] * k[2] - s * k[1], t * k[1] * k[2] + s * k[0], t * k[2] * k[2] + c,
  ];
}

function ownMotion(c, states) {
  const s = c.animation < states.length ? states[c.animation] : 0;
  let f;
  if (c.state1 !== c.state0) f = (s - c.state0) / (c.state1 - c.state0);
  else f = s >= c.state0 ? 1 : 0;
  f = f < 0 ? 0 : f > 1 ? 1 : f;
  if (c.type === 'rotate') {
    const rot = axisRotation(normalized(c.axis), c.angle * f);
    const r = apply(rot, c.ref);
    return { rot, shift: [c.ref[0] - r[0], c.ref[1] - r[1], c.ref[2] - r[2]] };
  }
  if (c.type === 'translate') return { rot: IDENTITY, shift: [c.shift[0] * f, c.shift[1] * f, c.shift[2] * f] };
  return { rot: IDENTITY, shift: [0, 0, 0] };
}

// For a vessel definition's components: which components move each group, keyed "mesh:group",
// in the order the host applies them.
export function componentPlan(components) {
  const plan = new Map();
  components.forEach((c, i) => {
    for (const g of c.groups) {
      const key = c.mesh + ':' + g;
      if (!plan.has(key)) plan.set(key, []);
      plan.get(key).push(i);
    }
  });
  return plan;
}

export function identityPose() {
  return { rot: IDENTITY.slice(), shift: [0, 0, 0] };
}

// The pose of group `group` of mesh `mesh` at the animation states: for each component that
// lists it, its chain (own motion, then the parent's, the grandparent's ...), applied in order.
export function groupPose(definition, states, mesh, group) {
  let pose = identityPose();
  const list = definition.plan.get(mesh + ':' + group);
  if (!list) return pose;
  const components = definition.components;
  for (const i of list) {
    const c = components[i];
    let chain = ownMotion(c, states);
    // A damaged list could loop; no chain is longer than the list.
    for (let p = c.parent, n = 0; p >= 0 && p < components.length && n < components.length; p = components[p].parent, n++) {
      chain = compose(ownMotion(components[p], states), chain);
    }
    pose = compose(chain, pose);
  }
  return pose;
}
