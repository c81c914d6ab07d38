// The preview as a horizontal cube cross, laid out as `render --layout cross` writes it: each face pixel
// the nearest preview pixel to the direction through its centre; the corners black.
'use strict';

const CubeCross = (() => {
  const MAX_FACE = 256;

  // sky: {pixels: ImageData, version, stage}; marks: tint the preview's first and last row and column.
  function draw(canvas, sky, marks) {
    const pixels = sky.pixels;
    const face = Math.max(1, Math.min(MAX_FACE, Math.floor(pixels.height / 2)));
    canvas.width = 4 * face;
    canvas.height = 3 * face;
    const context = canvas.getContext('2d');
    const out = context.createImageData(canvas.width, canvas.height);
    for (let i = 3; i < out.data.length; i += 4) out.data[i] = 255;
    for (const { face: name, column, row } of SkyFrame.CROSS) {
      for (let y = 0; y < face; ++y) {
        for (let x = 0; x < face; ++x) {
          const [dx, dy, dz] = SkyFrame.faceDirection(name, (x + 0.5) / face, (y + 0.5) / face);
          const rgb = SphereRenderers.skyPixel(pixels, dx, dy, dz, marks);
          const at = 4 * ((row * face + y) * canvas.width + column * face + x);
          out.data[at] = rgb[0];
          out.data[at + 1] = rgb[1];
          out.data[at + 2] = rgb[2];
        }
      }
    }
    context.putImageData(out, 0, 0);
    canvas.dataset.faceSize = String(face);
    canvas.dataset.version = String(sky.version);
    canvas.dataset.stage = sky.stage;
  }

  return { draw };
})();
