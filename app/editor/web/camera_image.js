// The 360° view's sharp image: once the camera rests, the program's own camera image (/api/view.png) at
// the view's size in device pixels, in steps (a quarter of each side first, then the full size, then
// that with 4 samples), laid over the canvas. While the camera moves the canvas shows the preview
// stretched onto the sphere at once, and the sharp image goes until one of the new camera arrives.
'use strict';

const CameraImage = (() => {
  const REST_MS = 150; // the camera rests once it has not moved for this long
  const MAX_SIDE = 4096;
  const FULL_SAMPLES = 4;

  // The steps for a view of width × height device pixels.
  function plan(width, height) {
    const quarter = { width: Math.max(1, Math.round(width / 4)), height: Math.max(1, Math.round(height / 4)), samples: 1, name: 'first' };
    const steps = width >= 64 ? [quarter] : [];
    steps.push({ width, height, samples: 1, name: 'refined' }, { width, height, samples: FULL_SAMPLES, name: 'full' });
    return steps;
  }

  // The view's size in device pixels, within the server's limit.
  function deviceSize(canvas) {
    const ratio = window.devicePixelRatio || 1;
    let width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    let height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    const scale = Math.min(1, MAX_SIDE / width, MAX_SIDE / height);
    if (scale < 1) [width, height] = [Math.max(1, Math.floor(width * scale)), Math.max(1, Math.floor(height * scale))];
    return { width, height };
  }

  class Sharp {
    constructor(image) {
      this.image = image;
      this.latest = null; // what the view shows now: {camera, width, height, version, key}
      this.done = null; // the newest whose steps were all shown
      this.changedAt = 0;
      this.running = false;
      this.url = null;
    }

    // Called at every drawing of the view: its camera, its canvas, the preview's document version, and
    // whether the seam and poles are marked (the sharp image has no such marks: the stretched preview
    // shows then; so too in engine mode).
    want(camera, canvas, version, marks) {
      if (marks) {
        this.latest = null;
        this.hide();
        return;
      }
      const { width, height } = deviceSize(canvas);
      const key = [camera.azimuth, camera.elevation, camera.fieldOfView, width, height].join(' ');
      if (this.latest && this.latest.key === key && this.latest.version >= version) return;
      this.latest = { camera: { ...camera }, width, height, version, key };
      this.changedAt = performance.now();
      if (this.image.dataset.key !== key || Number(this.image.dataset.version) < version) this.hide();
      this.run();
    }

    hide() {
      this.image.hidden = true;
    }

    // One loop at a time: it waits for the camera to rest, then takes the steps of the newest camera.
    async run() {
      if (this.running) return;
      this.running = true;
      for (;;) {
        let wait;
        while ((wait = this.changedAt + REST_MS - performance.now()) > 0) {
          await new Promise((resolve) => setTimeout(resolve, wait));
        }
        const goal = this.latest;
        if (!goal || goal === this.done) break;
        if (await this.steps(goal)) this.done = goal;
        // Cancelled (409) by a change of the document, whose preview asks again, or failed (the flat
        // preview says why): the stretched view stays.
        else if (this.latest === goal) break;
      }
      this.running = false;
    }

    // True once every step of `goal` is shown; false when a newer camera or a failure stopped them.
    async steps(goal) {
      for (const step of plan(goal.width, goal.height)) {
        if (this.latest !== goal) return false;
        let result;
        try {
          result = await Api.view(goal.camera, step.width, step.height, step.samples);
        } catch (_) {
          return false;
        }
        if (this.latest !== goal) return false;
        // A render of a newer document than the preview's: the preview catching up asks for nothing.
        goal.version = Math.max(goal.version, result.version);
        await this.show(result, goal, step);
      }
      return true;
    }

    // Swapped in once decoded, so a PNG that cannot be shown never replaces the view.
    async show(result, goal, step) {
      const url = await Dom.decodedImageUrl(result.blob);
      if (!url) return;
      if (this.latest !== goal) {
        URL.revokeObjectURL(url);
        return;
      }
      const previous = this.url;
      this.url = url;
      this.image.src = url;
      Object.assign(this.image.dataset, {
        key: goal.key, version: String(result.version), stage: step.name,
        azimuth: goal.camera.azimuth, elevation: goal.camera.elevation, fieldOfView: goal.camera.fieldOfView,
        milliseconds: String(result.milliseconds),
      });
      this.image.hidden = false;
      if (previous) this.image.addEventListener('load', () => URL.revokeObjectURL(previous), { once: true });
    }
  }

  return { Sharp, plan, deviceSize };
})();
