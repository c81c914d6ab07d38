// The live preview. After a change, a first image small enough to arrive within about 40 ms, its size
// chosen from what recent previews cost; then the same document refined in steps, each shown as it
// lands: the width four times as large each step up to the preview's size in device pixels, then that
// size with 4 samples.
// One preview request is in flight at a time, and changes made meanwhile only mark the preview stale.
// The server lets a first step finish even when the document changes under it (it is cheap, and during
// a drag it is what keeps the image following the slider); a refinement step it cancels at once (409),
// and the steps start again from a first one for the newest document.
'use strict';

const Preview = (() => {
  // The first image's render; the edit's request, the transfer and the decoding come on top of it.
  const FIRST_STEP_BUDGET_MS = 40;
  const FIRST_WIDTHS = [32, 48, 64, 96, 128, 192, 256, 384, 512, 768, 1024];
  const UNKNOWN_FIRST_WIDTH = 64; // before anything was measured
  const FULL_SAMPLES = 4;
  const MAX_SIDE = 4096;
  const FALLBACK_WIDTH = 1024; // when the preview has no size on the page (hidden)
  const COSTS_KEPT = 24;

  // What a preview of n samples (width × height × samples) costs, from the recent previews: the newest
  // time of each size measured, straight lines between them, and beyond them a time in proportion to
  // the nearest. Not one line through them all: a render's cost per sample falls and rises with its
  // size (a small one works few star cells out, a larger one fills the store of cells first).
  class CostModel {
    constructor() {
      this.recent = []; // {n, t}, oldest first
    }

    note(samples, milliseconds) {
      if (!(samples > 0) || !(milliseconds >= 0)) return;
      this.recent.push({ n: samples, t: Math.max(milliseconds, 0.5) });
      if (this.recent.length > COSTS_KEPT) this.recent.shift();
    }

    known() {
      return this.recent.length > 0;
    }

    estimate(samples) {
      const newest = new Map();
      for (const p of this.recent) newest.set(p.n, p.t);
      let below = null, above = null;
      for (const [n, t] of newest) {
        if (n <= samples && (!below || n > below.n)) below = { n, t };
        if (n >= samples && (!above || n < above.n)) above = { n, t };
      }
      if (below && above) {
        if (above.n === below.n) return below.t;
        return below.t + ((above.t - below.t) * (samples - below.n)) / (above.n - below.n);
      }
      const nearest = below || above;
      return (nearest.t * samples) / nearest.n;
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
    // Four times as wide each step: doubling showed more images, but its steps before the sharp one
    // cost as much again as that one.
    for (let w = first * 4; w < targetWidth; w *= 4) steps.push(size(w, 1, 'refined'));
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
      this.firstStepWaiters = [];
      frame.addEventListener('click', (event) => this.toggleZoom(event));
      // The frame's width as last laid out: reading it from the page at an edit would make the browser
      // lay the page out before the preview is even asked for.
      this.frameWidth = null;
      // A preview grown wider is made again for its new size, once the resizing pauses.
      this.plannedWidth = null;
      let resized = null;
      new ResizeObserver((entries) => {
        this.frameWidth = entries[entries.length - 1].contentRect.width;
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

    // Resolves once the first image after the newest change is shown (or its render ended without one),
    // so that what the page can put off (the panel's refresh) does not slow it down.
    afterFirstStep() {
      if (!this.running) return Promise.resolve();
      return new Promise((resolve) => this.firstStepWaiters.push(resolve));
    }

    firstStepDone() {
      const waiters = this.firstStepWaiters;
      this.firstStepWaiters = [];
      for (const resolve of waiters) resolve();
    }

    // The preview's width in device pixels (its height is half of it).
    targetWidth() {
      const cssWidth = this.frameWidth !== null ? this.frameWidth : this.frame.clientWidth;
      const width = Math.round(cssWidth * (window.devicePixelRatio || 1));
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
          const rendered = await this.render(steps[k], k === 0);
          if (k === 0) this.firstStepDone();
          if (!rendered) break;
        }
      }
      this.busy.hidden = true;
      this.running = false;
      this.firstStepDone();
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
      const url = await Dom.decodedImageUrl(result.blob);
      if (!url) return;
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
