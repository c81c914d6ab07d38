// The program's sky frame for the page's 360° view and cube cross (app/render/sky_frame.cpp): right-
// handed, +Y up; the texture wraps the sphere with v = 0 at the zenith and u once around, u = 0 along -Z,
// a quarter along +X, a half along +Z. Cube faces are the views from the centre along their axis, as
// `render --projection cube` writes them.
'use strict';

const SkyFrame = (() => {
  // The texture point a direction looks at (any length but zero), u in [0, 1).
  function texturePointOf(x, y, z) {
    const length = Math.hypot(x, y, z);
    const cosPolar = Math.max(-1, Math.min(1, y / length));
    let u = 0.5 - Math.atan2(x, z) / (2 * Math.PI);
    if (u >= 1) u -= 1;
    if (u < 0) u += 1;
    return { u, v: Math.acos(cosPolar) / Math.PI };
  }

  // Each face's forward, image right and image up.
  const FACES = {
    px: { forward: [1, 0, 0], right: [0, 0, 1], up: [0, 1, 0] },
    nx: { forward: [-1, 0, 0], right: [0, 0, -1], up: [0, 1, 0] },
    py: { forward: [0, 1, 0], right: [1, 0, 0], up: [0, 0, 1] },
    ny: { forward: [0, -1, 0], right: [1, 0, 0], up: [0, 0, -1] },
    pz: { forward: [0, 0, 1], right: [-1, 0, 0], up: [0, 1, 0] },
    nz: { forward: [0, 0, -1], right: [1, 0, 0], up: [0, 1, 0] },
  };

  // The horizontal cross, 4 faces wide and 3 high: py over nz; nx, nz, px, pz in a row; ny under nz.
  const CROSS = [
    { face: 'py', column: 1, row: 0 },
    { face: 'nx', column: 0, row: 1 },
    { face: 'nz', column: 1, row: 1 },
    { face: 'px', column: 2, row: 1 },
    { face: 'pz', column: 3, row: 1 },
    { face: 'ny', column: 1, row: 2 },
  ];

  // The direction through face position (s, t), s from the left edge, t from the top edge, 0 to 1.
  function faceDirection(face, s, t) {
    const { forward, right, up } = FACES[face];
    const across = 2 * s - 1;
    const upward = 1 - 2 * t;
    return [0, 1, 2].map((i) => forward[i] + across * right[i] + upward * up[i]);
  }

  // A camera turned `azimuth` degrees from -Z towards +X and raised `elevation` degrees: its forward,
  // right and up.
  function cameraAxes(azimuth, elevation) {
    const a = (azimuth * Math.PI) / 180;
    const e = (elevation * Math.PI) / 180;
    const forward = [Math.sin(a) * Math.cos(e), Math.sin(e), -Math.cos(a) * Math.cos(e)];
    const right = [Math.cos(a), 0, Math.sin(a)];
    const up = [
      right[1] * forward[2] - right[2] * forward[1],
      right[2] * forward[0] - right[0] * forward[2],
      right[0] * forward[1] - right[1] * forward[0],
    ];
    return { forward, right, up };
  }

  // The azimuth and elevation (degrees) a camera needs to look along a direction.
  function anglesOf(x, y, z) {
    const horizontal = Math.hypot(x, z);
    return {
      azimuth: horizontal > 0 ? (Math.atan2(x, -z) * 180) / Math.PI : 0,
      elevation: (Math.atan2(y, horizontal) * 180) / Math.PI,
    };
  }

  return { texturePointOf, FACES, CROSS, faceDirection, cameraAxes, anglesOf };
})();
