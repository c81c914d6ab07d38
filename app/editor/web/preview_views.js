// The preview area's three views of the same preview image: flat (the texture), 360° (inside the sky
// sphere) and the cube cross. The other two follow the flat preview: each image it shows is read once
// and drawn in whichever of them is shown.
'use strict';

const PreviewViews = (() => {
  const $ = (id) => document.getElementById(id);

  function attach() {
    const image = $('preview');
    const boxes = { flat: $('preview-frame'), sphere: $('sphere-box'), cross: $('cross-box') };
    const sphere = new SphereView.View({ canvas: $('sphere-view'), sharp: $('sphere-sharp'), readout: $('sphere-readout'), marks: $('view-marks') });
    let shown = 'flat';
    let sky = null; // the preview's pixels, once read
    let crossDrawn = { sky: null, marks: false }; // what the cross shows
    let engineShown = null; // the engine texture the 360° view draws
    const engine = new EngineTexture.Loader((texture) => {
      if (texture.size !== chosenSize()) return;
      engineShown = texture;
      sphere.setEngine(true, texture);
    });
    const sampling = $('view-sampling');
    for (const size of EngineTexture.SIZES) sampling.append(new Option(size.label, size.value));
    const chosenSize = () => EngineTexture.SIZES.find((size) => size.value === sampling.value) || null;
    sampling.addEventListener('change', () => {
      const size = chosenSize();
      engineShown = null;
      sphere.setEngine(Boolean(size), null);
      engine.choose(size);
    });

    // The image the flat preview shows now, as pixels; null until one has loaded.
    function readSky() {
      if (!image.complete || image.naturalWidth === 0) return null;
      const version = image.dataset.version;
      const stage = image.dataset.stage;
      if (sky && sky.source === image.src) return sky;
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const context = canvas.getContext('2d', { willReadFrequently: true });
      context.drawImage(image, 0, 0);
      sky = { source: image.src, version, stage, pixels: context.getImageData(0, 0, canvas.width, canvas.height) };
      sphere.setSky(sky);
      // An engine texture of an older document goes: the stretched preview shows until the new one comes.
      if (engineShown && engineShown.version < Number(version)) {
        engineShown = null;
        sphere.setEngine(true, null);
      }
      engine.skyChanged(sky);
      return sky;
    }

    function update() {
      if (shown === 'flat') return;
      const current = readSky();
      if (!current) return;
      const marks = $('view-marks').checked;
      if (shown === 'cross' && (crossDrawn.sky !== current || crossDrawn.marks !== marks)) {
        CubeCross.draw($('cross-view'), current, marks);
        crossDrawn = { sky: current, marks };
      }
    }

    function showView(name) {
      shown = name;
      for (const [key, box] of Object.entries(boxes)) box.hidden = key !== name;
      document.querySelectorAll('.view-tab').forEach((tab) => {
        tab.classList.toggle('active', tab.dataset.view === name);
        tab.setAttribute('aria-selected', String(tab.dataset.view === name));
      });
      $('view-options').hidden = name === 'flat';
      sampling.hidden = name !== 'sphere';
      sphere.show(name === 'sphere');
      update();
    }

    image.addEventListener('load', update);
    $('view-marks').addEventListener('change', update);
    document.querySelectorAll('.view-tab').forEach((tab) => tab.addEventListener('click', () => showView(tab.dataset.view)));
    document.querySelectorAll('[data-look]').forEach((button) =>
      button.addEventListener('click', () => sphere.lookAlong(...button.dataset.look.split(' ').map(Number))));
    showView('flat');
    return { showView, sphere };
  }

  return { attach };
})();
