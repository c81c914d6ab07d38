// Saving from the page: the file as `set` writes it, the unsaved marker, a page reloaded on it, and
// a file changed on disk while the editor is open.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { readFile } from 'node:fs/promises';
import { launchBrowser, openEditor, tempFolder, nightdustOk, editorState, copyOf, api } from './support/editor_session.js';
import { rowOf, assertPanelMatches } from './support/panel_model.js';
import { describe as describeScene } from './support/editor_session.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

async function type(page, key, text) {
  const field = rowOf(page, key).locator('input.number');
  await field.fill(text);
  await field.press('Enter');
}

async function settled(page, editor) {
  // Every edit the page sent has been answered when the server's version stops moving and the
  // page holds no edit back.
  await page.waitForFunction(() => !document.querySelector('#panel .message.error:not([hidden])'));
  let last = -1;
  for (;;) {
    const { version } = await editorState(editor);
    if (version === last) return;
    last = version;
    await new Promise((r) => setTimeout(r, 300));
  }
}

test('Ctrl+S saves what set would write; the page reloaded on it shows the saved values', async (t) => {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'sky.json');
  nightdustOk('init', scene);
  const reference = await copyOf(scene, 'reference.json');
  const { page, editor } = await openEditor(t, browser, scene);

  await type(page, 'layers.0.density', '350');
  await type(page, 'layers.0.hue_shift', '90');
  await rowOf(page, 'layers.0.show_flares').locator('select').selectOption({ label: 'Always' });
  await rowOf(page, 'sky_sphere').locator('input.check').check();
  await settled(page, editor);
  await page.locator('#unsaved').waitFor({ state: 'visible' });
  nightdustOk('set', reference, 'layers.0.density=350%', 'layers.0.hue_shift=90deg', 'layers.0.show_flares=always', 'sky_sphere=true');

  await page.locator('body').click({ position: { x: 5, y: 5 } });
  await page.keyboard.press('Control+s');
  await page.locator('#unsaved').waitFor({ state: 'hidden' });
  assert.equal((await readFile(scene, 'utf8')), await readFile(reference, 'utf8'), 'the saved file is what set writes');

  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  await page.waitForSelector('#panel .row');
  await assertPanelMatches(page, describeScene(reference), 'after reloading the page');
  assert.equal(await page.isHidden('#unsaved'), true);
});

test('a new scene is created by the first save', async (t) => {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'fresh.json');
  const reference = path.join(folder, 'reference.json');
  nightdustOk('init', reference, '--sphere'); // a new scene in the editor is a skybox
  nightdustOk('set', reference, 'grade_saturation=25%');
  const { page, editor } = await openEditor(t, browser, scene);
  assert.match(await page.textContent('#scene-name'), /\(new\)/);
  await type(page, 'grade_saturation', '25');
  await settled(page, editor);
  await page.click('#save');
  await page.locator('#unsaved').waitFor({ state: 'hidden' });
  assert.equal(await readFile(scene, 'utf8'), await readFile(reference, 'utf8'));
});

test('a file changed on disk is reported; the page reloads it or overwrites it as chosen', async (t) => {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'shared.json');
  nightdustOk('init', scene);
  const { page, editor } = await openEditor(t, browser, scene);
  await type(page, 'grade_gamma', '0.7');
  await settled(page, editor);

  // Someone else edits the file meanwhile: saving does not silently replace their edit.
  nightdustOk('set', scene, 'grade_saturation=50%');
  const theirs = await readFile(scene, 'utf8');
  await page.locator('#disk-banner').waitFor({ state: 'visible' });
  await page.click('#save');
  await page.locator('#status.error').waitFor();
  assert.equal(await readFile(scene, 'utf8'), theirs, 'a plain save leaves their file alone');

  page.once('dialog', (dialog) => dialog.accept());
  await page.click('#disk-reload');
  await page.waitForFunction(
    () => document.querySelector('#panel .row[data-key="grade_saturation"] input.number').value === '50',
  );
  assert.equal(await rowOf(page, 'grade_gamma').locator('input.number').inputValue(), '1', 'my edit discarded');
  await page.locator('#disk-banner').waitFor({ state: 'hidden' });

  // Changed again; this time overwrite.
  await type(page, 'grade_gamma', '0.6');
  await settled(page, editor);
  nightdustOk('set', scene, 'grade_brightness=10%');
  await page.locator('#disk-banner').waitFor({ state: 'visible' });
  await page.click('#disk-overwrite');
  await page.locator('#disk-banner').waitFor({ state: 'hidden' });
  const saved = JSON.parse(await readFile(scene, 'utf8'));
  assert.deepEqual([saved.grade_gamma, saved.grade_brightness, saved.grade_saturation], [0.6, 0, 0.5]);
});

// Decodes two PNG files in the page and answers whether their pixels are the same.
function samePixels(page, a, b) {
  return page.evaluate(
    async ([a, b]) => {
      const decode = async (base64) => {
        const image = new Image();
        image.src = 'data:image/png;base64,' + base64;
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.width = image.naturalWidth;
        canvas.height = image.naturalHeight;
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        return context.getImageData(0, 0, canvas.width, canvas.height).data;
      };
      const [x, y] = [await decode(a), await decode(b)];
      return x.length === y.length && x.every((v, i) => v === y[i]);
    },
    [a.toString('base64'), b.toString('base64')],
  );
}

test('render to file writes the image the command line renders, with progress until done', async (t) => {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'sky.json');
  nightdustOk('init', scene);
  nightdustOk('set', scene, 'layers.0.density=300%', 'layers.0.glow=0.3');
  const { page } = await openEditor(t, browser, scene);
  await page.click('#render-file summary');
  // The format follows the name's extension, and choosing a format sets the extension.
  await page.fill('#render-output', 'sky_from_page.exr');
  assert.equal(await page.inputValue('#render-format'), 'exr');
  await page.selectOption('#render-format', 'png');
  assert.equal(await page.inputValue('#render-output'), 'sky_from_page.png');
  await page.fill('#render-width', '96');
  await page.fill('#render-height', '48');
  await page.selectOption('#render-samples', '4');
  await page.click('#render-start');
  await page.waitForFunction(() => /^Wrote |^Failed/.test(document.getElementById('render-message').textContent), null, {
    timeout: 30000,
  });
  assert.match(await page.textContent('#render-message'), /^Wrote .*sky_from_page\.png/);
  assert.equal(await page.evaluate(() => document.getElementById('render-progress').value), 1);

  const reference = path.join(folder, 'reference.png');
  nightdustOk('render', scene, '-o', reference, '--width', '96', '--height', '48', '--samples', '4', '--quiet');
  const written = await readFile(path.join(folder, 'sky_from_page.png'));
  assert.ok(await samePixels(page, written, await readFile(reference)), 'the same pixels as render');
});

test('render to file lays out cube faces as render does, showing only the choices that apply', async (t) => {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'cube.json');
  nightdustOk('init', scene);
  nightdustOk('set', scene, 'sky_sphere=true', 'layers.0.glow=0.3');
  const { page } = await openEditor(t, browser, scene);
  await page.click('#render-file summary');
  await page.fill('#render-output', 'cross.png');
  assert.equal(await page.isVisible('#render-half'), false, 'half floats are for EXR only');
  await page.selectOption('#render-layout', 'cross');
  assert.equal(await page.isVisible('#render-width'), false, 'cube faces are sized by the face');
  await page.fill('#render-face-size', '16');
  await page.selectOption('#render-samples', '1');
  await page.click('#render-start');
  await page.waitForFunction(() => /^Wrote |^Failed/.test(document.getElementById('render-message').textContent), null, {
    timeout: 30000,
  });
  assert.match(await page.textContent('#render-message'), /^Wrote .*cross\.png/);

  const reference = path.join(folder, 'reference.png');
  nightdustOk('render', scene, '-o', reference, '--projection', 'cube', '--layout', 'cross', '--face-size', '16',
    '--samples', '1', '--quiet');
  const written = await readFile(path.join(folder, 'cross.png'));
  assert.ok(await samePixels(page, written, await readFile(reference)), 'the same pixels as render');
});

test('a preset says what it writes, and a render with it writes that file as render --preset does', async (t) => {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'engines.json');
  nightdustOk('init', scene);
  nightdustOk('set', scene, 'sky_sphere=true', 'layers.0.glow=0.3');
  const { page, editor } = await openEditor(t, browser, scene);
  const presets = (await api(editor, 'GET', '/api/presets')).body;
  assert.deepEqual(presets.map((p) => p.name), ['unity', 'godot', 'unreal', 'blender']);
  await page.click('#render-file summary');
  for (const preset of presets) {
    await page.selectOption('#render-preset', preset.name);
    const said = await page.textContent('#render-preset-text');
    assert.ok(said.includes(preset.writes) && said.includes(preset.import), `${preset.name} is described: ${said}`);
    assert.equal(await page.inputValue('#render-format'), preset.extension.slice(1));
    assert.equal(await page.isDisabled('#render-layout'), true, 'the preset chooses the layout');
    const cube = preset.projection === 'cube';
    assert.equal(await page.isVisible('#render-face-size'), cube, `${preset.name}: sized by the face or not`);
    const output = `for_${preset.name}${preset.extension}`;
    await page.fill('#render-output', output);
    const size = cube ? ['--face-size', '4'] : ['--width', '16', '--height', '8'];
    if (cube) await page.fill('#render-face-size', '4');
    else {
      await page.fill('#render-width', '16');
      await page.fill('#render-height', '8');
    }
    await page.selectOption('#render-samples', '1');
    await page.click('#render-start');
    await page.waitForFunction((name) => {
      const said = document.getElementById('render-message').textContent;
      return said.startsWith('Failed') || (said.startsWith('Wrote ') && said.includes(name));
    }, output, { timeout: 30000 });
    assert.match(await page.textContent('#render-message'), new RegExp('^Wrote .*' + output.replace('.', '\\.')));
    const reference = path.join(folder, `reference_${preset.name}${preset.extension}`);
    nightdustOk('render', scene, '--preset', preset.name, '-o', reference, ...size, '--samples', '1', '--quiet');
    assert.ok((await readFile(path.join(folder, output))).equals(await readFile(reference)),
      `${output} holds what render --preset ${preset.name} writes`);
  }
  await page.selectOption('#render-preset', '');
  assert.equal(await page.isVisible('#render-preset-text'), false);
  assert.equal(await page.isDisabled('#render-layout'), false);
});

test('leaving with unsaved changes asks first; after saving it does not', async (t) => {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'leave.json');
  nightdustOk('init', scene);
  const { page, editor } = await openEditor(t, browser, scene);
  await type(page, 'grade_gamma', '0.5');
  await settled(page, editor);
  await page.locator('#unsaved').waitFor({ state: 'visible' });

  const asked = new Promise((resolve) =>
    page.once('dialog', async (dialog) => {
      resolve(dialog.type());
      await dialog.dismiss();
    }),
  );
  await page.close({ runBeforeUnload: true });
  assert.equal(await asked, 'beforeunload');
  assert.equal(page.isClosed(), false, 'staying keeps the page');

  await page.click('#save');
  await page.locator('#unsaved').waitFor({ state: 'hidden' });
  let dialogs = 0;
  page.on('dialog', (dialog) => {
    ++dialogs;
    dialog.accept();
  });
  const closed = new Promise((resolve) => page.once('close', resolve));
  await page.close({ runBeforeUnload: true });
  await closed;
  assert.equal(dialogs, 0);
});
