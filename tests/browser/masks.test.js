// Masks edited in the panel: a nested Nightdust as a panel of its own, against `describe --json` of
// the scene it holds and the document `set` writes; each built-in kind's keys against the mask schema.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { readFile, writeFile, mkdir, copyFile } from 'node:fs/promises';
import {
  launchBrowser, openEditor, tempFolder, nightdust, nightdustOk, describe, copyOf, editorState, SOURCE_DIR,
} from './support/editor_session.js';
import { expectedRows, rowOf } from './support/panel_model.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

// A nebula confined to a region: its mask a nested Nightdust whose star field is under a noise mask.
const NESTED = {
  shader: 'nightdust',
  layers: [{ mode: 'star_field', density: 1, mask: { shader: 'noise', seed: 2, scale: 3, octaves: 6 } }],
};

async function nestedScene(t) {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'region.json');
  nightdustOk('init', scene);
  nightdustOk('set', scene, 'layers.0.mode=nebula', `layers.0.mask=${JSON.stringify(NESTED)}`);
  return { folder, scene };
}

// The rows of the nested panel that stand for entries, not those of a panel nested further in.
function nestedRows(page, maskKey) {
  return rowOf(page, maskKey).locator('.nested-panel').first().evaluate((panel) =>
    [...panel.querySelectorAll('[data-id]')]
      .filter((node) => node.closest('.nested-panel') === panel)
      .map((node) => ({
        id: Number(node.dataset.id),
        key: node.dataset.key || null,
        label: node.matches('section')
          ? node.querySelector(':scope > .group-header').textContent
          : node.matches('.bare')
            ? node.querySelector('button').textContent
            : node.matches('.group-line') ? '' : node.querySelector(':scope > .label').textContent,
      })));
}

async function settled(editor) {
  let last = -1;
  for (;;) {
    const { version } = await editorState(editor);
    if (version === last) return;
    last = version;
    await new Promise((r) => setTimeout(r, 300));
  }
}

async function save(page) {
  await page.click('#save');
  await page.locator('#unsaved').waitFor({ state: 'hidden' });
}

test('a nested Nightdust mask is a panel of its own whose controls set its keys as set does', async (t) => {
  const { folder, scene } = await nestedScene(t);
  const original = await readFile(scene, 'utf8');
  const reference = await copyOf(scene, 'reference.json');
  const { page, editor, problems } = await openEditor(t, browser, scene);
  const mask = rowOf(page, 'layers.0.mask');

  // The nested panel is what `describe --json` shows of a document holding the nested scene, its keys
  // led by the mask's path; the raw JSON is there only folded away.
  const inner = JSON.parse(original).layers[0].mask;
  delete inner.shader;
  const innerFile = path.join(folder, 'inner.json');
  await writeFile(innerFile, JSON.stringify(inner));
  const expected = expectedRows(describe(innerFile)).map((e) => ({
    id: e.id,
    key: e.key === null ? null : 'layers.0.mask.' + e.key,
    label: e.label,
  }));
  await mask.locator('.nested-panel [data-key="layers.0.mask.layers.0.density"]').waitFor();
  assert.deepEqual(await nestedRows(page, 'layers.0.mask'), expected);
  assert.equal(await mask.locator('details.raw-json').evaluate((d) => d.open), false, 'the JSON view starts folded');
  assert.equal(await mask.locator('textarea.json').isVisible(), false);

  // The nested layer's density, typed in the panel's unit.
  const density = rowOf(page, 'layers.0.mask.layers.0.density');
  assert.equal(await density.locator('.unit').textContent(), '%');
  assert.equal(await density.locator('input.slider').count(), 1, 'a slider over the nested slider range');
  await density.locator('input.number').fill('350');
  await density.locator('input.number').press('Enter');
  // The nested noise mask's octaves, with its own control.
  const octaves = rowOf(page, 'layers.0.mask.layers.0.mask').locator('.mask-row', { hasText: /^Octaves/ }).locator('input');
  await octaves.fill('7');
  await octaves.press('Enter');
  await page.waitForFunction(() =>
    document.querySelector('#panel .row[data-key="layers.0.mask.layers.0.density"] input.number').value === '350');
  await settled(editor);
  await save(page);
  nightdustOk('set', reference, 'layers.0.mask.layers.0.density=350%', 'layers.0.mask.layers.0.mask.octaves=7');
  assert.equal(await readFile(scene, 'utf8'), await readFile(reference, 'utf8'), 'saved as set writes it');

  // A value beyond the panel's limits is refused with set's message under the nested control.
  const refusal = nightdust('set', reference, 'layers.0.mask.layers.0.density=-50%');
  assert.notEqual(refusal.status, 0);
  await density.locator('input.number').fill('-50');
  await density.locator('input.number').press('Enter');
  const message = density.locator('.message.error');
  await message.waitFor();
  // The same words, the file named aside.
  const words = (text) => text.trim().replace(/^[^:]*\.json: /, '');
  assert.equal(words(await message.textContent()), words(refusal.stderr));
  await page.waitForFunction(() =>
    document.querySelector('#panel .row[data-key="layers.0.mask.layers.0.density"] input.number').value === '350');

  // Undo takes back one nested edit at a time.
  await page.click('#undo');
  await octaves.evaluate((input) => new Promise((resolve) => {
    const check = () => (input.value === '6' ? resolve() : setTimeout(check, 50));
    check();
  }));
  await page.click('#undo');
  await page.waitForFunction(() =>
    document.querySelector('#panel .row[data-key="layers.0.mask.layers.0.density"] input.number').value === '100');
  await settled(editor);
  assert.equal((await editorState(editor)).dirty, true, 'the saved file holds the edits');
  await save(page);
  assert.equal(await readFile(scene, 'utf8'), original, 'both edits undone');

  // Add Layer in the nested panel gives the nested instance a layer as the button does.
  await mask.locator('.nested-panel button.press', { hasText: 'Add Layer' }).click();
  await rowOf(page, 'layers.0.mask.layers.1.density').waitFor();
  await settled(editor);
  await save(page);
  const added = JSON.parse(await readFile(scene, 'utf8')).layers[0].mask.layers;
  assert.equal(added.length, 2);
  assert.equal(added[1].seed, 45.32, 'the first values of an extra layer');
  assert.deepEqual(problems, []);
});

test('every key of a built-in mask has a control with the schema\'s unit, slider range and rule', async (t) => {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'kinds.json');
  nightdustOk('init', scene);
  await mkdir(path.join(folder, 'masks'));
  await copyFile(path.join(SOURCE_DIR, 'examples/graded_sky.png'), path.join(folder, 'masks/clouds.png'));
  await copyFile(path.join(SOURCE_DIR, 'examples/graded_sky.png'), path.join(folder, 'stars.png'));
  const { page, editor, problems } = await openEditor(t, browser, scene);
  const mask = rowOf(page, 'layers.0.mask');
  const schema = await (await fetch(`${editor.origin}/api/mask-schema?token=${editor.token}`)).json();
  const files = (await (await fetch(`${editor.origin}/api/files?token=${editor.token}`)).json()).files;

  for (const kind of schema.filter((k) => !k.nested)) {
    await mask.locator('select.mask-kind').first().selectOption(kind.shader);
    for (const key of kind.keys) {
      const row = mask.locator(`.mask-row[data-key="${key.key}"]`);
      await row.waitFor();
      const where = `${kind.shader}.${key.key}`;
      const scale = key.unit === 'degrees' ? 180 / Math.PI : 1;
      const shown = await row.evaluate((node) => {
        const slider = node.querySelector('input[type=range]');
        return {
          slider: slider ? [Number(slider.min), Number(slider.max)] : null,
          unit: node.querySelector('.unit')?.textContent ?? null,
          rule: node.querySelector('.mask-rule')?.textContent ?? null,
          controls: node.querySelectorAll('input, select, canvas').length,
          options: [...node.querySelectorAll('select option')].map((o) => o.value),
        };
      });
      assert.ok(shown.controls > 0, `${where}: a control`);
      const range = key.slider_min === null ? null : [key.slider_min * scale, key.slider_max * scale];
      if (range === null) assert.equal(shown.slider, null, `${where}: no slider`);
      else range.forEach((end, i) => assert.ok(Math.abs(shown.slider[i] - end) < 1e-9, `${where}: slider ${shown.slider}`));
      assert.equal(shown.unit, key.unit === 'degrees' ? '°' : null, `${where}: unit`);
      assert.equal(shown.rule !== null, key.rule !== null, `${where}: rule shown`);
      if (key.type === 'choice') assert.deepEqual(shown.options, key.choices, `${where}: choices`);
      if (key.type === 'file') assert.deepEqual(shown.options.slice().sort(), files.slice().sort(), `${where}: the folder's images`);
    }
  }

  // An angle typed in degrees is stored in radians, as set takes 90deg.
  await mask.locator('select.mask-kind').first().selectOption('gradient');
  const rotate = mask.locator('.mask-row[data-key="rotate"] input.num');
  await rotate.fill('90');
  await rotate.press('Enter');
  // The image mask's file is picked from the folder's images.
  await mask.locator('select.mask-kind').first().selectOption('image');
  await mask.locator('.mask-row[data-key="file"] select').selectOption('stars.png');
  await settled(editor);
  await save(page);
  const reference = path.join(folder, 'reference.json');
  nightdustOk('init', reference);
  nightdustOk('set', reference, 'layers.0.mask={"shader": "image", "file": "stars.png"}');
  assert.equal(await readFile(scene, 'utf8'), await readFile(reference, 'utf8'));
  await page.click('#undo');
  await page.click('#undo');
  await mask.locator('select.mask-kind').first().evaluate((select) => new Promise((resolve) => {
    const check = () => (select.value === 'gradient' ? resolve() : setTimeout(check, 50));
    check();
  }));
  await settled(editor);
  await save(page);
  const saved = JSON.parse(await readFile(scene, 'utf8')).layers[0].mask;
  assert.equal(saved.shader, 'gradient');
  assert.ok(Math.abs(saved.rotate - Math.PI / 2) < 1e-12, `rotate ${saved.rotate}`);
  assert.deepEqual(problems, []);
});
