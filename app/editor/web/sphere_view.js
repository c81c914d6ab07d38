// The 360° view: the sky sphere seen from its centre. Drag (or the arrow keys) to turn, the wheel (or + and
// -) changes the field of view, the axis buttons look along the frame's axes; the readout says where the
// camera looks.
'use strict';

const SphereView = (() => {
  const MIN_FIELD = 10;
  const MAX_FIELD = 150;
  // Rendered at most this many pixels wide (the 2D canvas computes every pixel in JavaScript).
  const MAX_WIDTH = 960;

  class View {
    // canvas: where to draw; sharp: the image laid over it (CameraImage); readout: the text saying where
    // it looks; marks: the checkbox marking the seam and the poles.
    constructor({ canvas, sharp, readout, marks }) {
      this.renderer = SphereRenderers.create(canvas);
      this.canvas = this.renderer.canvas;
      this.canvas.dataset.renderer = this.renderer.name;
      this.sharp = new CameraImage.Sharp(sharp);
      this.readout = readout;
      this.marks = marks;
      this.camera = { azimuth: 0, elevation: 0, fieldOfView: 90 };
      this.sky = null;
      this.visible = false;
      this.pending = false;
      this.listen();
      this.describe();
    }

    listen() {
      const canvas = this.canvas;
      let drag = null;
      canvas.addEventListener('pointerdown', (event) => {
        drag = { x: event.clientX, y: event.clientY, camera: Object.assign({}, this.camera) };
        canvas.setPointerCapture(event.pointerId);
      });
      canvas.addEventListener('pointermove', (event) => {
        if (!drag) return;
        // The sky follows the pointer: a drag across the view's height turns by its field of view.
        const degreesPerPixel = this.camera.fieldOfView / canvas.clientHeight;
        this.look(drag.camera.azimuth - (event.clientX - drag.x) * degreesPerPixel,
          drag.camera.elevation + (event.clientY - drag.y) * degreesPerPixel);
      });
      const end = () => {
        drag = null;
      };
      canvas.addEventListener('pointerup', end);
      canvas.addEventListener('pointercancel', end);
      canvas.addEventListener('wheel', (event) => {
        event.preventDefault();
        this.zoom(this.camera.fieldOfView * Math.exp(event.deltaY * 0.001));
      }, { passive: false });
      // With the view focused the arrow keys turn it by 5° and + and - zoom.
      canvas.tabIndex = 0;
      canvas.addEventListener('keydown', (event) => {
        const { azimuth, elevation, fieldOfView } = this.camera;
        const turns = { ArrowLeft: [-5, 0], ArrowRight: [5, 0], ArrowUp: [0, 5], ArrowDown: [0, -5] };
        if (turns[event.key]) this.look(azimuth + turns[event.key][0], elevation + turns[event.key][1]);
        else if (event.key === '+' || event.key === '=' || event.key === '-') {
          this.zoom(fieldOfView * (event.key === '-' ? 1.1 : 1 / 1.1));
        } else return;
        event.preventDefault();
      });
      this.marks.addEventListener('change', () => this.schedule());
      // Drawn again at the new size when the page's layout changes.
      new ResizeObserver(() => this.schedule()).observe(canvas);
    }

    look(azimuth, elevation) {
      this.camera.azimuth = ((((azimuth + 180) % 360) + 360) % 360) - 180;
      this.camera.elevation = Math.max(-90, Math.min(90, elevation));
      this.changed();
    }

    zoom(fieldOfView) {
      this.camera.fieldOfView = Math.max(MIN_FIELD, Math.min(MAX_FIELD, fieldOfView));
      this.changed();
    }

    lookAlong(x, y, z) {
      const { azimuth, elevation } = SkyFrame.anglesOf(x, y, z);
      this.look(azimuth, elevation);
    }

    changed() {
      this.describe();
      this.schedule();
    }

    describe() {
      const { azimuth, elevation, fieldOfView } = this.camera;
      const whole = (n) => Math.round(n) + '°';
      this.readout.textContent = `azimuth ${whole(azimuth)} (from −Z towards +X), elevation ${whole(elevation)}, ` +
        `field of view ${whole(fieldOfView)}`;
      Object.assign(this.canvas.dataset, { azimuth, elevation, fieldOfView });
    }

    // sky: {pixels: ImageData, version, stage} of the preview.
    setSky(sky) {
      this.sky = sky;
      this.renderer.setSky(sky);
      this.schedule();
    }

    // Engine mode (on: a size was chosen) draws `texture` ({pixels, size}) as an engine samples it, the
    // stretched preview until it comes, and never the camera image.
    setEngine(on, texture) {
      this.engine = on;
      this.renderer.setEngineSky(texture ? texture.pixels : null);
      this.canvas.dataset.engine = texture ? `${texture.pixels.width}x${texture.pixels.height}` : '';
      this.schedule();
    }

    show(visible) {
      this.visible = visible;
      this.schedule();
    }

    schedule() {
      if (this.pending || !this.visible) return;
      this.pending = true;
      requestAnimationFrame(() => {
        this.pending = false;
        this.draw();
      });
    }

    draw() {
      if (!this.visible || !this.sky) return;
      const canvas = this.canvas;
      const scale = Math.min(window.devicePixelRatio || 1, MAX_WIDTH / Math.max(1, canvas.clientWidth));
      const width = Math.max(1, Math.round(canvas.clientWidth * scale));
      const height = Math.max(1, Math.round(canvas.clientHeight * scale));
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      this.renderer.draw(this.camera, this.marks.checked);
      canvas.dataset.version = String(this.sky.version);
      canvas.dataset.stage = this.sky.stage;
      this.sharp.want(this.camera, canvas, Number(this.sky.version), this.marks.checked || this.engine);
    }
  }

  return { View };
})();
