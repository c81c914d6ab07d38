// The "Render to file" box: the output's name and format kept in step, only the choices that apply to
// them shown, the engine presets the program offers (/api/presets) with what each writes, the job sent
// to /api/render and its progress followed until it ends.
'use strict';

const RenderForm = (() => {
  const $ = (id) => document.getElementById(id);
  const POLL_MS = 250;
  // The format is the output's extension: the two stay in step.
  const EXTENSION = /\.(png|exr|pfm|hdr)$/i;

  let pollTimer = null;
  let presets = [];

  function chosenPreset() {
    return presets.find((p) => p.name === $('render-preset').value) || null;
  }

  function say(text) {
    $('render-message').textContent = text;
  }

  async function pollRender() {
    let answer;
    try {
      answer = await Api.renderState();
    } catch (err) {
      say(err.message);
      return;
    }
    $('render-progress').value = answer.progress || 0;
    $('render-start').disabled = answer.running;
    $('render-cancel').disabled = !answer.running;
    if (answer.running) {
      say(`${Math.round((answer.progress || 0) * 100)} %`);
      pollTimer = setTimeout(pollRender, POLL_MS);
      return;
    }
    pollTimer = null;
    if (answer.error) say('Failed: ' + answer.error);
    else if (answer.done) say('Wrote ' + answer.output);
  }

  // The request as /api/render takes it, with the options of `render`.
  function jobOfForm() {
    const job = { output: $('render-output').value.trim(), samples: Number($('render-samples').value) };
    const preset = chosenPreset();
    if (preset) {
      // The preset chooses the projection, layout and format; the size is the page's.
      job.preset = preset.name;
      if (preset.projection === 'cube') job.face_size = Number($('render-face-size').value);
      else Object.assign(job, { width: Number($('render-width').value), height: Number($('render-height').value) });
      if (preset.extension !== '.png' && $('render-raw').checked) job.raw = true;
      return job;
    }
    const layout = $('render-layout').value;
    if (layout === 'panorama') {
      job.width = Number($('render-width').value);
      job.height = Number($('render-height').value);
    } else {
      job.projection = 'cube';
      job.layout = layout;
      job.face_size = Number($('render-face-size').value);
    }
    if ($('render-format').value === 'exr' && $('render-half').checked) job.half = true;
    if ($('render-format').value !== 'png' && $('render-raw').checked) job.raw = true;
    return job;
  }

  // Only the choices that apply to the layout and format are shown.
  function showChoices() {
    const cube = $('render-layout').value !== 'panorama';
    const format = $('render-format').value;
    const show = (selector, on) => document.querySelectorAll(selector).forEach((el) => { el.hidden = !on; });
    show('.panorama-only', !cube);
    show('.cube-only', cube);
    show('.exr-only', format === 'exr' && !chosenPreset());
    show('.float-only', format !== 'png');
  }

  function renameTo(extension) {
    const name = $('render-output').value.trim() || 'render';
    $('render-output').value = (EXTENSION.test(name) ? name.replace(EXTENSION, '') : name) + extension;
  }

  // A preset sets the name's extension, the format and the layout, which stay fixed while it is chosen,
  // and says what it writes and how an engine takes it.
  function applyPreset() {
    const preset = chosenPreset();
    const text = $('render-preset-text');
    $('render-format').disabled = $('render-layout').disabled = Boolean(preset);
    if (preset) {
      renameTo(preset.extension);
      $('render-format').value = preset.extension.slice(1);
      $('render-layout').value = preset.projection === 'cube' ? preset.layout : 'panorama';
      text.replaceChildren(
        Dom.el('span', { className: 'preset-writes', textContent: preset.writes }), ' ',
        Dom.el('span', { className: 'preset-import', textContent: 'Import: ' + preset.import }));
    }
    text.hidden = !preset;
    showChoices();
  }

  async function loadPresets() {
    try {
      presets = await Api.presets();
    } catch (err) {
      say('Presets: ' + err.message);
      return;
    }
    const select = $('render-preset');
    const title = (name) => name.charAt(0).toUpperCase() + name.slice(1);
    for (const p of presets) select.append(Dom.el('option', { value: p.name, textContent: title(p.name) }));
  }

  // Wires the form of the page's "Render to file" box.
  function attach() {
    loadPresets();
    $('render-preset').addEventListener('change', applyPreset);
    $('render-form').addEventListener('submit', async (event) => {
      event.preventDefault();
      const job = jobOfForm();
      try {
        await Api.startRender(job);
        say('Rendering…');
      } catch (err) {
        say(err.message);
        return;
      }
      if (!pollTimer) pollRender();
    });
    $('render-layout').addEventListener('change', showChoices);
    $('render-format').addEventListener('change', () => {
      renameTo('.' + $('render-format').value);
      showChoices();
    });
    $('render-output').addEventListener('input', () => {
      const match = EXTENSION.exec($('render-output').value.trim());
      if (match && !chosenPreset()) $('render-format').value = match[1].toLowerCase();
      showChoices();
    });
    $('render-cancel').addEventListener('click', async () => {
      try {
        await Api.cancelRender();
      } catch (err) {
        say(err.message);
      }
    });
  }

  return { attach };
})();
