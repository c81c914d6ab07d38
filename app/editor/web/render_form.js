// The "Render to file" box: the output's name and format kept in step, only the choices that apply to
// them shown, the job sent to /api/render and its progress followed until it ends.
'use strict';

const RenderForm = (() => {
  const $ = (id) => document.getElementById(id);
  const POLL_MS = 250;
  // The format is the output's extension: the two stay in step.
  const EXTENSION = /\.(png|exr|pfm|hdr)$/i;

  let pollTimer = null;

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
    show('.exr-only', format === 'exr');
    show('.float-only', format !== 'png');
  }

  // Wires the form of the page's "Render to file" box.
  function attach() {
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
      const name = $('render-output').value.trim() || 'render';
      $('render-output').value = (EXTENSION.test(name) ? name.replace(EXTENSION, '') : name) + '.' + $('render-format').value;
      showChoices();
    });
    $('render-output').addEventListener('input', () => {
      const match = EXTENSION.exec($('render-output').value.trim());
      if (match) $('render-format').value = match[1].toLowerCase();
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
