// The panel against `describe --json`: as it opens, after a layer's mode changes, after Add Layer
// and Remove Layer, and after a layer's own buttons move, copy or remove it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { mkdir, copyFile } from 'node:fs/promises';
import {
  launchBrowser, openEditor, tempFolder, nightdustOk, describe, copyOf, SOURCE_DIR,
} from './support/editor_session.js';
import { assertPanelMatches, waitForPanel, rowOf } from './support/panel_model.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

// A document with three layers that differ in mode and flares, so that different entries are
// hidden and disabled in each.
function threeLayerScene(folder) {
  const scene = path.join(folder, 'three.json');
  nightdustOk('init', scene);
  nightdustOk('press', scene, 'add-layer');
  nightdustOk('press', scene, 'add-layer');
  nightdustOk(
    'set', scene,
    'layers.0.density=250%', 'layers.0.hue_shift=45deg', 'layers.0.show_flares=always',
    'layers.1.mode=single_star', 'layers.1.star_size=2', 'layers.1.sunspots_extent=0.4',
    'layers.2.use=false', 'layers.2.color_mode=size_dependent', 'grade_gamma=0.8',
  );
  return scene;
}

const SCENES = [
  {
    name: 'a new skybox (the scene does not exist yet)',
    make: (folder) => path.join(folder, 'new.json'),
    expected: (folder, scene) => {
      const reference = path.join(folder, 'reference.json');
      nightdustOk('init', reference, '--sphere');
      return describe(reference);
    },
  },
  { name: 'a three-layer document', make: threeLayerScene, expected: (folder, scene) => describe(scene) },
];

for (const { name, make, expected } of SCENES) {
  test(`the panel shows what describe --json says for ${name}`, async (t) => {
    const folder = await tempFolder(t);
    const scene = make(folder);
    const entries = expected(folder, scene);
    const { page, problems } = await openEditor(t, browser, scene);
    await assertPanelMatches(page, entries, name);
    // Groups in the description's order, each with its header.
    const groups = await page.$$eval('#panel > section.group > .group-header', (h) => h.map((x) => x.textContent));
    assert.deepEqual(groups, entries.filter((e) => e.data_type_name === 'group' && e.parent === null).map((e) => e.label));
    assert.deepEqual(problems, []);
  });
}

test('switching a layer to single star hides the star-field entries and shows the single star', async (t) => {
  const folder = await tempFolder(t);
  const scene = threeLayerScene(folder);
  const reference = await copyOf(scene, 'reference.json');
  nightdustOk('set', reference, 'layers.0.mode=single_star');
  const { page } = await openEditor(t, browser, scene);

  await expectShown(page, ['layers.0.density', 'layers.0.scale', 'layers.0.seed'], true);
  await expectShown(page, ['layers.0.star_size', 'layers.0.sunspots_extent'], false);
  await rowOf(page, 'layers.0.mode').locator('select').selectOption({ label: 'Single Star' });
  await waitForPanel(page, describe(reference), 'after switching layer 0 to single star');
  await expectShown(page, ['layers.0.density', 'layers.0.scale', 'layers.0.seed'], false);
  await expectShown(page, ['layers.0.star_size', 'layers.0.sunspots_extent'], true);
});

test('switching a layer to dust names its group and its brightness for what it is', async (t) => {
  const folder = await tempFolder(t);
  const scene = threeLayerScene(folder);
  const reference = await copyOf(scene, 'reference.json');
  nightdustOk('set', reference, 'layers.1.mode=dust');
  const { page } = await openEditor(t, browser, scene);

  await rowOf(page, 'layers.1.mode').locator('select').selectOption({ label: 'Dust' });
  await waitForPanel(page, describe(reference), 'after switching layer 1 to dust');
  const header = page.locator('#panel section.group > .group-body > section.group > .group-header', { hasText: 'Dust 1' });
  assert.equal(await header.count(), 1);
  assert.equal(await rowOf(page, 'layers.1.brightness').locator(':scope > .label').textContent(), 'Opacity');
  await expectShown(page, ['layers.1.star_size', 'layers.1.glow', 'layers.1.color'], false);
});

async function expectShown(page, keys, shown) {
  for (const key of keys) assert.equal(await rowOf(page, key).count(), shown ? 1 : 0, `${key} shown: ${shown}`);
}

test('Add Layer and Remove Layer change the panel as the buttons do on the command line', async (t) => {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'layers.json');
  nightdustOk('init', scene);
  const reference = await copyOf(scene, 'reference.json');
  const { page } = await openEditor(t, browser, scene);
  const add = page.locator('button.press[data-button="add-layer"]');
  const remove = page.locator('button.press[data-button="remove-layer"]');

  assert.equal(await remove.isDisabled(), true, 'nothing to remove in a new instance');
  const steps = [
    { button: add, press: 'add-layer' },
    { button: add, press: 'add-layer' },
    { button: remove, press: 'remove-layer' },
  ];
  for (const [i, step] of steps.entries()) {
    await step.button.click();
    nightdustOk('press', reference, step.press);
    await waitForPanel(page, describe(reference), `after step ${i + 1}, ${step.press}`);
  }
  assert.equal(await page.locator('#panel section.group > .group-header', { hasText: 'Star Layer 1' }).count(), 1);
  assert.equal(await page.locator('#panel section.group > .group-header', { hasText: 'Star Layer 2' }).count(), 0);
  assert.equal(await remove.isDisabled(), false);
});

test('the layer buttons move, duplicate and remove layers as the layer command does', async (t) => {
  const folder = await tempFolder(t);
  const scene = threeLayerScene(folder);
  const reference = await copyOf(scene, 'reference.json');
  const { page, problems } = await openEditor(t, browser, scene);
  const tool = (layer, text) => page.locator(`#panel .layer-tools[data-layer="${layer}"] button`, { hasText: text });

  assert.equal(await tool(0, 'Move up').isDisabled(), true, 'layer 0 is first already');
  assert.equal(await tool(2, 'Move down').isDisabled(), true, 'layer 2 is last already');
  const steps = [
    { layer: 0, text: 'Move down', command: ['move', '0', '1'] },
    { layer: 2, text: 'Move up', command: ['move', '2', '1'] },
    { layer: 1, text: 'Duplicate', command: ['duplicate', '1'] },
    { layer: 0, text: 'Remove', command: ['remove', '0'] },
  ];
  for (const [i, step] of steps.entries()) {
    await tool(step.layer, step.text).click();
    nightdustOk('layer', reference, ...step.command);
    await waitForPanel(page, describe(reference), `after step ${i + 1}, ${step.command.join(' ')}`);
  }
  assert.equal(await tool(2, 'Move down').isDisabled(), true, 'the last of three layers');
  assert.equal(await tool(1, 'Move down').isDisabled(), false);
  assert.deepEqual(problems, []);
});

test('the mask picker sets each kind of mask with its keys', async (t) => {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'mask.json');
  nightdustOk('init', scene);
  await mkdir(path.join(folder, 'masks'));
  await copyFile(path.join(SOURCE_DIR, 'examples/graded_sky.png'), path.join(folder, 'masks/clouds.png'));
  const { page, editor } = await openEditor(t, browser, scene);
  const mask = rowOf(page, 'layers.0.mask');
  const stored = async () => {
    const panel = await (await fetch(`${editor.origin}/api/panel?token=${editor.token}`)).json();
    return panel.find((e) => e.key === 'layers.0.mask').value;
  };
  const until = async (check, what) => {
    const deadline = Date.now() + 10000;
    let value;
    while (Date.now() < deadline) {
      value = await stored();
      if (check(value)) return value;
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.fail(`${what}: the mask is ${JSON.stringify(value)}`);
  };

  // The kinds and their keys are the program's.
  const schema = await (await fetch(`${editor.origin}/api/mask-schema?token=${editor.token}`)).json();
  const offered = await mask.locator('select.mask-kind option').evaluateAll((options) => options.map((o) => o.value));
  assert.deepEqual(offered, ['', ...schema.map((k) => k.shader)]);
  await mask.locator('select.mask-kind').first().selectOption('noise');
  await until((v) => v && v.shader === 'noise' && v.scale === 4, 'noise chosen');
  const labels = await mask.locator('.mask-label').allTextContents();
  assert.deepEqual(labels, schema.find((k) => k.shader === 'noise').keys.map((k) => k.label));
  const scaleInput = mask.locator('.mask-row', { hasText: /^Scale/ }).locator('input.num');
  await scaleInput.fill('7.5');
  await scaleInput.press('Enter');
  await until((v) => v.scale === 7.5 && v.shader === 'noise', 'noise scale typed');
  await mask.locator('.mask-row', { hasText: 'Type' }).locator('select').selectOption('ridged');
  await until((v) => v.type === 'ridged' && v.scale === 7.5, 'noise type chosen, scale kept');

  await mask.locator('select.mask-kind').first().selectOption('gradient');
  await until((v) => v.shader === 'gradient' && v.gradient.length === 2, 'gradient chosen');
  // A click on the bar adds a knot where it was clicked.
  const bar = mask.locator('canvas.gradient-bar');
  const box = await bar.boundingBox();
  await bar.click({ position: { x: box.width * 0.25, y: box.height / 2 } });
  const withKnot = await until((v) => v.gradient.length === 3, 'knot added');
  const added = withKnot.gradient.find((k) => k.position > 0.1 && k.position < 0.4);
  assert.ok(added, `a knot near 0.25: ${JSON.stringify(withKnot.gradient)}`);

  // A nested Nightdust, edited as JSON in its advanced view.
  await mask.locator('select.mask-kind').first().selectOption('nightdust');
  const nested = await until((v) => v.shader === 'nightdust' && Array.isArray(v.layers), 'nightdust chosen');
  await mask.locator('details.raw-json > summary').click();
  const text = mask.locator('textarea.json');
  await page.waitForFunction((el) => el.value.includes('grade_gamma'), await text.elementHandle());
  const edited = JSON.parse(await text.inputValue());
  assert.equal(edited.grade_gamma, nested.grade_gamma, 'the text shows the nested scene');
  edited.grade_gamma = 2.5;
  await text.fill(JSON.stringify(edited));
  await mask.locator('.nested button', { hasText: 'Apply' }).click();
  await until((v) => v.shader === 'nightdust' && v.grade_gamma === 2.5, 'the nested scene edited');
  await text.fill('{"grade_gamma": ');
  await mask.locator('.nested button', { hasText: 'Apply' }).click();
  await mask.locator('.message.error', { hasText: 'Malformed JSON' }).waitFor();
  assert.equal((await stored()).grade_gamma, 2.5, 'malformed text sends nothing');

  // An image from the files below the scene's folder.
  await mask.locator('select.mask-kind').first().selectOption('image');
  await until((v) => v && v.shader === 'image' && v.file === 'masks/clouds.png', 'image chosen');

  await mask.locator('select.mask-kind').first().selectOption('');
  await until((v) => v === null, 'mask removed');
});

test('a colour picker stores the picked colour as linear 0..1 values', async (t) => {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'colour.json');
  nightdustOk('init', scene);
  nightdustOk('set', scene, 'layers.0.mode=single_star');
  const { page, editor } = await openEditor(t, browser, scene);
  const picker = rowOf(page, 'layers.0.color').locator('input[type=color]');
  assert.equal(await picker.inputValue(), '#e6b040', 'the stored (0.9, 0.69, 0.25) shown as is');
  await picker.fill('#ff8000');
  const deadline = Date.now() + 10000;
  let value;
  while (Date.now() < deadline) {
    value = (await (await fetch(`${editor.origin}/api/panel?token=${editor.token}`)).json()).find(
      (e) => e.key === 'layers.0.color',
    ).value;
    if (value[0] === 1) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.deepEqual(value, [1, 128 / 255, 0]);
});

test('About shows the module\'s text', async (t) => {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'about.json');
  nightdustOk('init', scene);
  const about = nightdustOk('press', scene, 'about').trim();
  const { page } = await openEditor(t, browser, scene);
  await page.click('button.press[data-button="about"]');
  await page.locator('#about-dialog').waitFor({ state: 'visible' });
  assert.equal((await page.textContent('#about-text')).trim(), about);
});

test('the gradient editor adds a knot where the bar is clicked, moves it by dragging and deletes it', async (t) => {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'gradient.json');
  nightdustOk('init', scene);
  nightdustOk('set', scene, 'background_gradient=[{"position": 0, "color": [0, 0, 0]}, {"position": 1, "color": [0, 0.2, 0.6]}]');
  const { page, editor } = await openEditor(t, browser, scene);
  const knots = async () =>
    (await (await fetch(`${editor.origin}/api/panel?token=${editor.token}`)).json()).find(
      (e) => e.key === 'background_gradient',
    ).value;
  const until = async (check, what) => {
    const deadline = Date.now() + 10000;
    let value;
    while (Date.now() < deadline) {
      value = await knots();
      if (check(value)) return value;
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.fail(`${what}: ${JSON.stringify(value)}`);
  };
  const row = rowOf(page, 'background_gradient');
  const bar = row.locator('canvas.gradient-bar');
  const box = await bar.boundingBox();

  await bar.click({ position: { x: box.width * 0.5, y: box.height / 2 } });
  const added = await until((k) => k.length === 3, 'a third knot');
  const middle = added.find((k) => k.position > 0.4 && k.position < 0.6);
  assert.ok(middle, 'the new knot sits where the bar was clicked');
  // Its colour is the gradient's there: half way from black to (0, 0.2, 0.6), smoothly.
  assert.ok(Math.abs(middle.color[2] - 0.3) < 0.05 && middle.color[0] === 0, JSON.stringify(middle.color));

  const marker = row.locator('.knot.selected');
  await until((k) => k.length === 3, 'the panel read again');
  await marker.waitFor();
  const from = await marker.boundingBox();
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  for (let step = 1; step <= 10; ++step) await page.mouse.move(from.x + from.width / 2 + (box.width * 0.25 * step) / 10, from.y + 4);
  await page.mouse.up();
  await until((k) => k.length === 3 && k.some((x) => x.position > 0.7 && x.position < 0.8), 'the knot dragged to 0.75');

  await row.locator('.knot-details input[type=number]').nth(1).fill('2.5');
  await row.locator('.knot-details input[type=number]').nth(1).press('Enter');
  await until((k) => k.some((x) => x.brightness === 2.5), 'the knot\'s brightness');
  await row.locator('.knot-details select').selectOption({ label: 'Step' });
  await until((k) => k.some((x) => x.brightness === 2.5 && x.interpolation === 5), 'the knot\'s interpolation');

  await row.locator('.knot-details button', { hasText: 'Delete' }).click();
  await until((k) => k.length === 2 && k.every((x) => x.position === 0 || x.position === 1), 'the knot deleted');
});
