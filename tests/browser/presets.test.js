// The layer preset picker beside Add Layer: it offers the built-in presets and the user's own, and
// inserts the chosen one as the last layer, as `layer SCENE insert N --preset NAME` does, in one undo
// step.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import {
  launchBrowser, openEditor, tempFolder, nightdustOk, describe, copyOf,
} from './support/editor_session.js';
import { waitForPanel } from './support/panel_model.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

test('the preset picker inserts the chosen preset as the last layer, one undo step', async (t) => {
  const folder = await tempFolder(t);
  // The editor and the command line find the user's presets here, not in the machine's.
  const config = process.env.XDG_CONFIG_HOME;
  process.env.XDG_CONFIG_HOME = path.join(folder, 'config');
  t.after(() => {
    if (config === undefined) delete process.env.XDG_CONFIG_HOME;
    else process.env.XDG_CONFIG_HOME = config;
  });
  const scene = path.join(folder, 'doc.json');
  nightdustOk('init', scene, '--sphere');
  nightdustOk('set', scene, 'layers.0.glow=30%');
  nightdustOk('layer', scene, 'save-preset', '0', 'my-glow', '--description', 'soft glowing stars');
  const original = describe(scene);
  const reference = await copyOf(scene, 'reference.json');
  const { page, problems } = await openEditor(t, browser, scene);

  const picker = page.locator('#panel select.preset-picker');
  await picker.waitFor();
  const names = await picker.locator('option').allTextContents();
  for (const name of ['faint-star-dust', 'bright-stars', 'star-cluster', 'milky-way', 'emission-nebula', 'dust-lane'])
    assert.ok(names.includes(name), `${name} is offered: ${names.join(', ')}`);
  assert.equal(names[names.length - 1], 'my-glow (yours)');

  await picker.selectOption('emission-nebula');
  await page.locator('#panel button.preset-insert').click();
  nightdustOk('layer', reference, 'insert', '1', '--preset', 'emission-nebula');
  await waitForPanel(page, describe(reference), 'after inserting emission-nebula');
  await page.locator('#panel').screenshot({ path: path.join(folder, 'panel.png') });

  // The user's own, chosen again after the panel rebuilt itself.
  await picker.selectOption('my-glow');
  await page.locator('#panel button.preset-insert').click();
  nightdustOk('layer', reference, 'insert', '2', '--preset', 'my-glow');
  await waitForPanel(page, describe(reference), 'after inserting my-glow');

  await page.locator('#undo').click();
  await page.locator('#undo').click();
  await waitForPanel(page, original, 'after undoing both inserts');
  assert.deepEqual(problems, []);
});
