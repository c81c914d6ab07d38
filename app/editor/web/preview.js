// The live preview: after a change a coarse image at once, then the full one. One preview request is
// in flight at a time; changes made meanwhile only mark the preview stale, so dragging a slider never
// queues renders (the server cancels a running preview when the document changes: 409, normal here).
'use strict';

const Preview = (() => {
  const STAGES = [
    { name: 'coarse', width: 256, height: 128, samples: 1 },
    { name: 'full', width: 1024, height: 512, samples: 4 },
  ];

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
      this.shownVersion = -1;
      this.shownStage = -1;
      this.times = {};
      this.url = null;
      this.zoomed = false;
      frame.addEventListener('click', (event) => this.toggleZoom(event));
    }

    // Called after every change of the document.
    request() {
      this.stale = true;
      if (!this.running) this.run();
    }

    async run() {
      this.running = true;
      this.busy.hidden = false;
      while (this.stale) {
        this.stale = false;
        // Another page on the same editor cancels our previews as we cancel its: back off.
        if (this.cancelled > 2) await new Promise((r) => setTimeout(r, Math.min(300, 20 * this.cancelled)));
        for (let stage = 0; stage < STAGES.length && !this.stale; ++stage) {
          const done = await this.render(stage);
          if (!done) break;
        }
      }
      this.busy.hidden = true;
      this.running = false;
    }

    async render(stage) {
      const { width, height, samples, name } = STAGES[stage];
      let result;
      try {
        result = await Api.preview(width, height, samples);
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
      // A coarse image never replaces a full one of the same document.
      if (result.version > this.shownVersion || (result.version === this.shownVersion && stage >= this.shownStage)) {
        this.show(result, stage);
      }
      this.times[name] = result.milliseconds;
      this.timeText.textContent = STAGES.filter((s) => this.times[s.name] !== undefined)
        .map((s) => `${s.name} ${s.width}×${s.height}×${s.samples}: ${Math.round(this.times[s.name])} ms`)
        .join(' · ');
      return true;
    }

    show(result, stage) {
      const previous = this.url;
      this.url = URL.createObjectURL(result.blob);
      this.image.src = this.url;
      this.image.dataset.version = String(result.version);
      this.image.dataset.stage = STAGES[stage].name;
      this.shownVersion = result.version;
      this.shownStage = stage;
      if (previous) this.image.addEventListener('load', () => URL.revokeObjectURL(previous), { once: true });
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

  return { LivePreview, STAGES };
})();
