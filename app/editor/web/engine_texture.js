// The 360° view's engine mode: the equirect texture `render` writes at an export's size, fetched from
// /api/preview.png, for the view to sample as an engine's sky shader does. It is asked for only once the
// flat preview shows its full image: the preview route renders one image at a time, and a request of
// ours would cancel the preview's refinement (and the preview's next step ours).
'use strict';

const EngineTexture = (() => {
  const MAX_SIDE = 4096; // the preview route's limit
  const SAMPLES = 4; // the export's default

  // The export sizes offered, each capped to the route's limit (keeping 2:1).
  const SIZES = [[1024, 512], [2048, 1024], [4096, 2048], [8192, 4096]].map(([width, height]) => {
    const scale = Math.min(1, MAX_SIDE / width, MAX_SIDE / height);
    const used = { width: Math.round(width * scale), height: Math.round(height * scale) };
    const label = `As an engine shows a ${width} × ${height} panorama` +
      (scale < 1 ? ` (capped to ${used.width} × ${used.height}, the preview's limit)` : '');
    return { value: `${width}x${height}`, label, ...used };
  });

  class Loader {
    // onTexture({pixels: ImageData, version, size}) is called with each texture that arrives.
    constructor(onTexture) {
      this.onTexture = onTexture;
      this.size = null; // the chosen SIZES entry, null for the exact camera
      this.sky = null; // the flat preview's newest image
      this.have = null; // {size, version} of the newest texture handed over
      this.running = false;
    }

    choose(size) {
      this.size = size;
      this.have = null;
      this.run();
    }

    skyChanged(sky) {
      this.sky = sky;
      this.run();
    }

    wanted() {
      const sky = this.sky;
      if (!this.size || !sky || sky.stage !== 'full') return null;
      if (this.have && this.have.size === this.size && this.have.version >= Number(sky.version)) return null;
      return { size: this.size, version: Number(sky.version) };
    }

    async run() {
      if (this.running) return;
      this.running = true;
      let goal;
      while ((goal = this.wanted())) {
        let result;
        try {
          result = await Api.preview(goal.size.width, goal.size.height, SAMPLES, false);
        } catch (_) {
          break; // cancelled by a change (the preview's next full image asks again) or failed
        }
        const pixels = await decode(result.blob);
        if (!pixels || this.size !== goal.size) continue;
        this.have = { size: goal.size, version: result.version };
        this.onTexture({ pixels, version: result.version, size: goal.size });
      }
      this.running = false;
    }
  }

  async function decode(blob) {
    try {
      const bitmap = await createImageBitmap(blob);
      const canvas = document.createElement('canvas');
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      const context = canvas.getContext('2d', { willReadFrequently: true });
      context.drawImage(bitmap, 0, 0);
      return context.getImageData(0, 0, canvas.width, canvas.height);
    } catch (_) {
      return null;
    }
  }

  return { SIZES, Loader };
})();
