// The live preview. After a change, a first image small enough to arrive within about 70 ms, its size
// chosen from what recent previews cost; then the same document refined in steps, each shown as it
// lands: the width doubled up to the preview's size in device pixels, then that size with 4 samples.
// One preview request is in flight at a time, and changes made meanwhile only mark the preview stale.
// The server lets a first step finish even when the document changes under it (it is cheap, and during
// a drag it is what keeps the image following the slider); a refinement step it cancels at once (409),
// and the steps start again from a first one for the newest document.
'use strict';

const Preview = (() => {
  const FIRST_STEP_BUDGET_MS = 70;
  const FIRST_WIDTHS = [32, 48, 64, 96, 128, 192, 256, 384, 512, 768, 1024];
  const UNKNOWN_FIRST_WIDTH = 64; // before anything was measured
  const FULL_SAMPLES = 4;
  const MAX_SIDE = 4096;
  const FALLBACK_WIDTH = 1024; // when the preview has no size on the page (hidden)
  const COSTS_KEPT = 12;

  // What a preview of n samples (width × height × samples) costs: fixed + perSample × n milliseconds,
  // fitted to the recent previews with weights 1/time², so that the small ones the first step is chosen
  // among are fitted as closely as the large ones.
  class CostModel {
    constructor() {
      this.recent = [];
      this.fixed = 0;
      this.perSample = null;
    }

    note(samples, milliseconds) {
      if (!(samples > 0) || !(milliseconds >= 0)) return;
      this.recent.push({ n: samples, t: Math.max(milliseconds, 0.5) });
      if (this.recent.length > COSTS_KEPT) this.recent.shift();
      this.fit();
    }

    fit() {
      let w = 0, n = 0, t = 0, nn = 0, nt = 0;
      for (const p of this.recent) {
        const weight = 1 / (p.t * p.t);
        w += weight;
        n += weight * p.n;
        t += weight * p.t;
        nn += weight * p.n * p.n;
        nt += weight * p.n * p.t;
      }
      const spread = nn * w - n * n;
      if (spread > 1e-6 * nn * w) {
        const slope = (w * nt - n * t) / spread;
        const fixed = (t - slope * n) / w;
        if (slope > 0 && fixed >= 0) {
          this.fixed = fixed;
          this.perSample = slope;
          return;
        }
      }
      // All the same size (a drag's first steps), or a fit that makes no sense: keep the fixed part
      // known so far, as long as it is below what these took, and put the rest on the samples.
      const meanN = n / w;
      const meanT = t / w;
      this.fixed = Math.min(this.fixed, 0.8 * meanT);
      this.perSample = (meanT - this.fixed) / meanN;
    }

    known() {
      return this.perSample !== null;
    }

    estimate(samples) {
      return this.fixed + this.perSample * samples;
    }
  }

  // The steps after a change, for a preview TARGET device pixels wide (2:1).
  function plan(costs, targetWidth) {
    const size = (width, samples, name) => ({ width, height: Math.max(1, Math.round(width / 2)), samples, name });
    let first = Math.min(UNKNOWN_FIRST_WIDTH, targetWidth);
    if (costs.known()) {
      const fitting = FIRST_WIDTHS.filter(
        (w) => w <= targetWidth && costs.estimate(w * Math.round(w / 2)) <= FIRST_STEP_BUDGET_MS,
      );
      first = fitting.length ? fitting[fitting.length - 1] : Math.min(FIRST_WIDTHS[0], targetWidth);
    }
    const steps = [size(first, 1, 'first')];
    for (let w = first * 2; w < targetWidth; w *= 2) steps.push(size(w, 1, 'refined'));
    if (first < targetWidth) steps.push(size(targetWidth, 1, 'refined'));
    steps.push(size(targetWidth, FULL_SAMPLES, 'full'));
    return steps;
  }

  class LivePreview {
    constructor({ image, frame, busy, timeText, zoomText, onError }) {
      this.image = image;
      this.frame = frame;
      this.busy = busy;
      this.timeText = timeText;
      this.zoomText = zoomText;
      this.onError = onError;
      this.stale = false;
      this.running = false;
      this.cancelled = 0; // previews cancelled in a row
      this.shown = { version: -1, sampleCount: 0 }; // the image on screen: its version and width × height × samples
      this.costs = new CostModel();
      this.landed = new Map(); // size text -> the step shown of landedVersion, with its time
      this.landedVersion = -1;
      this.url = null;
      this.zoomed = false;
      frame.addEventListener('click', (event) => this.toggleZoom(event));
      // A preview grown wider is made again for its new size, once the resizing pauses.
      this.plannedWidth = null;
      let resized = null;
      new ResizeObserver(() => {
        clearTimeout(resized);
        resized = setTimeout(() => {
          if (this.plannedWidth !== null && this.targetWidth() > this.plannedWidth) this.request();
        }, 250);
      }).observe(frame);
    }

    // Called after every change of the document.
    request() {
      this.stale = true;
      if (!this.running) this.run();
    }

    // The preview's width in device pixels (its height is half of it).
    targetWidth() {
      const width = Math.round(this.frame.clientWidth * (window.devicePixelRatio || 1));
      return width > 0 ? Math.min(MAX_SIDE, Math.max(FIRST_WIDTHS[0], width)) : FALLBACK_WIDTH;
    }

    async run() {
      this.running = true;
      this.busy.hidden = false;
      while (this.stale) {
        this.stale = false;
        // Another page on the same editor cancels our previews as we cancel its: back off.
        if (this.cancelled > 2) await new Promise((r) => setTimeout(r, Math.min(300, 20 * this.cancelled)));
        this.plannedWidth = this.targetWidth();
        const steps = plan(this.costs, this.plannedWidth);
        for (let k = 0; k < steps.length; ++k) {
          if (k > 0 && this.stale) break;
          if (!(await this.render(steps[k], k === 0))) break;
        }
      }
      this.busy.hidden = true;
      this.running = false;
    }

    async render(step, first) {
      const { width, height, samples } = step;
      let result;
      try {
        result = await Api.preview(width, height, samples, first);
      } catch (err) {
        if (err.status === 409) {
          // Cancelled by a newer change or request: the loop renders again when one is due.
          this.stale = true;
          this.cancelled += 1;
          return false;
        }
        this.onError('Preview: ' + err.message);
        return false;
      }
      this.cancelled = 0;
      const n = width * height * samples;
      this.costs.note(n, result.milliseconds);
      // A smaller image never replaces a larger one of the same document.
      const newer = result.version > this.shown.version || (result.version === this.shown.version && n >= this.shown.sampleCount);
      if (newer) await this.show(result, step);
      return true;
    }

    // Swaps the image in once it is decoded, so the previous one stays up until then and a PNG that
    // cannot be shown never replaces it; the time text changes with it.
    async show(result, step) {
      const url = URL.createObjectURL(result.blob);
      try {
        const loader = new Image();
        loader.src = url;
        await loader.decode();
      } catch (_) {
        URL.revokeObjectURL(url);
        return;
      }
      const previous = this.url;
      this.url = url;
      this.image.src = url;
      this.image.dataset.version = String(result.version);
      this.image.dataset.stage = step.name;
      this.shown = { version: result.version, sampleCount: step.width * step.height * step.samples };
      if (previous) this.image.addEventListener('load', () => URL.revokeObjectURL(previous), { once: true });
      this.noteTime(result, step);
    }

    // The time text: the steps shown of the document's version on screen, smallest first.
    noteTime(result, step) {
      if (result.version !== this.landedVersion) this.landed = new Map();
      this.landedVersion = result.version;
      const size = `${step.width}×${step.height}×${step.samples}`;
      this.landed.set(size, { size, step, milliseconds: result.milliseconds });
      const n = (s) => s.width * s.height * s.samples;
      this.timeText.textContent = [...this.landed.values()]
        .sort((a, b) => n(a.step) - n(b.step))
        .map(({ size: shown, step: s, milliseconds }, k) => {
          const label = k === 0 ? 'first ' : s.name === 'full' ? 'full ' : '';
          return `${label}${shown}: ${Math.round(milliseconds)} ms`;
        })
        .join(' · ');
    }

    // Click: the image at its own pixels (1:1), the clicked point kept under the pointer; again: fit.
    toggleZoom(event) {
      const box = this.image.getBoundingClientRect();
      if (!this.zoomed) {
        const fx = (event.clientX - box.left) / box.width;
        const fy = (event.clientY - box.top) / box.height;
        this.zoomed = true;
        this.frame.classList.add('zoomed');
        const frameBox = this.frame.getBoundingClientRect();
        this.frame.scrollLeft = fx * this.image.naturalWidth - (event.clientX - frameBox.left);
        this.frame.scrollTop = fy * this.image.naturalHeight - (event.clientY - frameBox.top);
      } else {
        this.zoomed = false;
        this.frame.classList.remove('zoomed');
      }
      this.zoomText.textContent = this.zoomed ? '1:1 (click to fit)' : 'fit (click to zoom to 1:1)';
    }
  }

  return { LivePreview, CostModel, plan };
})();
