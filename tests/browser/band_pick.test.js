// A band mask's centre picked on the 360° view: armed from the mask's Center row, a click on the view's
// centre while it looks along an axis sets the centre to the point the mask sees there (the layer's
// rotate taken into account), so the program's band passes through that axis: there it sees what a
// white mask gives. One undo step takes it back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { readFile } from 'node:fs/promises';
import { launchBrowser, openEditor, tempFolder, nightdustOk, copyOf, editorState, api } from './support/editor_session.js';
import { rowOf } from './support/panel_model.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

const BAND = {
  shader: 'gradient', axis: 'band', center: [0.5, 0.2], rotate: 0.7, width: 0.1,
  gradient: [{ position: 0, color: [1, 1, 1] }, { position: 1, color: [0, 0, 0] }],
};
const LAYER_ROTATE = 0.3;
// On the band's centre line the band is white.
const WHITE = { shader: 'color', color: [1, 1, 1] };

function sampled(scene, ...direction) {
  return nightdustOk('sample', scene, '--direction', ...direction.map(String)).trim().split(/\s+/).map(Number);
}

async function maskOf(editor) {
  const panel = (await api(editor, 'GET', '/api/panel')).body;
  return panel.find((e) => e.key === 'layers.0.mask').value;
}

test('a band\'s centre picked on the 360° view passes the band through the clicked direction', async (t) => {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'band.json');
  nightdustOk('init', scene);
  nightdustOk('set', scene, 'sky_sphere=true', 'layers.0.mode=nebula', `layers.0.rotate=${LAYER_ROTATE}`,
    `layers.0.mask=${JSON.stringify(BAND)}`);
  // +X is texture point (0.25, 0.5); the layer's rotate turns the mask's sky by rotate / 2π in u.
  const expected = [0.25 - LAYER_ROTATE / (2 * Math.PI), 0.5];
  const reference = await copyOf(scene, 'reference.json');
  nightdustOk('set', reference, `layers.0.mask=${JSON.stringify(WHITE)}`);
  const before = sampled(scene, 1, 0, 0);
  const onLine = sampled(reference, 1, 0, 0);
  assert.ok(Math.abs(before[2] - onLine[2]) > 0.2, 'the band moved onto +X changes what +X sees');

  const { page, editor, problems } = await openEditor(t, browser, scene);
  const mask = rowOf(page, 'layers.0.mask');
  const pick = mask.locator('.mask-row[data-key="center"] button.pick-button');
  await pick.click();
  // Armed: the 360° view is shown, with the crosshair and the line of text.
  await page.locator('#sphere-box').waitFor({ state: 'visible' });
  assert.equal(await pick.getAttribute('aria-pressed'), 'true');
  assert.equal(await page.locator('#sphere-view').evaluate((c) => getComputedStyle(c).cursor), 'crosshair');
  assert.equal((await page.locator('#pick-hint').textContent()).trim(), 'Click the sky where the band\'s centre should pass');
  // Esc cancels, and so does a second press.
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#pick-hint').isHidden());
  assert.equal(await pick.getAttribute('aria-pressed'), 'false');
  await pick.click();
  assert.equal(await pick.getAttribute('aria-pressed'), 'true');
  await pick.click();
  assert.equal(await pick.getAttribute('aria-pressed'), 'false');
  assert.ok(await page.locator('#pick-hint').isHidden());

  await page.click('button[data-look="1 0 0"]');
  const versionBefore = (await editorState(editor)).version;
  await pick.click();
  await page.click('#sphere-view');
  await page.waitForFunction(() => document.getElementById('pick-hint').hidden);
  let state;
  for (let i = 0; i < 100 && (state = await editorState(editor)).version === versionBefore; ++i) {
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.equal(state.version, versionBefore + 1, 'one change');
  const picked = (await maskOf(editor)).center;
  // Within a pixel of a 1024-wide texture.
  assert.ok(Math.abs(picked[0] - expected[0]) < 1 / 1024 && Math.abs(picked[1] - expected[1]) < 1 / 1024,
    `centre ${picked} near ${expected}`);
  // The view's camera did not turn on the click.
  assert.equal(Number(await page.locator('#sphere-view').getAttribute('data-azimuth')), 90);

  await page.keyboard.press('Control+s');
  for (let i = 0; i < 100 && (await editorState(editor)).dirty; ++i) await new Promise((r) => setTimeout(r, 50));
  const saved = JSON.parse(await readFile(scene, 'utf8'));
  assert.deepEqual(saved.layers[0].mask.center, picked);
  const after = sampled(scene, 1, 0, 0);
  after.forEach((c, i) => assert.ok(Math.abs(c - onLine[i]) < 0.01, `+X sees ${after}, the band's line ${onLine}`));

  await page.click('#undo');
  for (let i = 0; i < 100 && (await maskOf(editor)).center[0] === picked[0]; ++i) await new Promise((r) => setTimeout(r, 50));
  assert.deepEqual((await maskOf(editor)).center, BAND.center);
  assert.deepEqual(problems, []);
});

// The layer's flat turn about the texture origin, as the renderer makes it.
function turned([u, v], rotate) {
  const c = Math.cos(rotate);
  const s = Math.sin(rotate);
  return [c * u + s * v, c * v - s * u];
}

test('a band inside a nested Nightdust on the flat texture is picked through its layer\'s turn', async (t) => {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'nested.json');
  // The nested nebula's density, the band's value, as its grey.
  const grey = [{ position: 0, color: [0, 0, 0] }, { position: 1, color: [1, 1, 1] }];
  const nested = (mask) => ({ shader: 'nightdust', layers: [{ mode: 'nebula', color_gradient: grey, mask }] });
  nightdustOk('init', scene);
  nightdustOk('set', scene, 'layers.0.mode=nebula', `layers.0.rotate=${LAYER_ROTATE}`,
    `layers.0.mask=${JSON.stringify(nested(BAND))}`);
  const reference = await copyOf(scene, 'reference.json');
  nightdustOk('set', reference, `layers.0.mask=${JSON.stringify(nested(WHITE))}`);
  const onLine = sampled(reference, 0, 0, 1);
  assert.ok(Math.abs(sampled(scene, 0, 0, 1)[2] - onLine[2]) > 0.2, 'the band moved onto +Z changes what +Z sees');

  const { page, editor, problems } = await openEditor(t, browser, scene);
  const row = rowOf(page, 'layers.0.mask.layers.0.mask');
  const pick = row.locator('.mask-row[data-key="center"] button.pick-button');
  await page.click('#view-sphere');
  await page.click('button[data-look="0 0 1"]');
  const versionBefore = (await editorState(editor)).version;
  await pick.click();
  await page.click('#sphere-view');
  let state;
  for (let i = 0; i < 100 && (state = await editorState(editor)).version === versionBefore; ++i) {
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.equal(state.version, versionBefore + 1, 'one change');
  // +Z is texture point (0.5, 0.5) with Sky Sphere off.
  const expected = turned([0.5, 0.5], LAYER_ROTATE);
  const picked = (await maskOf(editor)).layers[0].mask.center;
  assert.ok(Math.abs(picked[0] - expected[0]) < 1 / 1024 && Math.abs(picked[1] - expected[1]) < 1 / 1024,
    `centre ${picked} near ${expected}`);
  assert.deepEqual((await api(editor, 'POST', '/api/save', {})).body, { ok: true });
  const after = sampled(scene, 0, 0, 1);
  after.forEach((c, i) => assert.ok(Math.abs(c - onLine[i]) < 0.01, `+Z sees ${after}, the band's line ${onLine}`));
  assert.deepEqual(problems, []);
});
