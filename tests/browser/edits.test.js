// Edits from the page: a dragged slider and the preview, refused values, undo and redo.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { readFile, writeFile } from 'node:fs/promises';
import { launchBrowser, openEditor, tempFolder, nightdust, nightdustOk, editorState, copyOf, SOURCE_DIR } from './support/editor_session.js';
import { rowOf } from './support/panel_model.js';
import { heavyScene } from './support/heavy_scene.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

async function newScene(t, name = 'scene.json') {
  const folder = await tempFolder(t);
  const scene = path.join(folder, name);
  nightdustOk('init', scene);
  return scene;
}

// Keeps the preview's pixels in the page under NAME once it shows the full image of the document's
// current version; answers its size.
async function keepFullPreview(page, editor, name) {
  // Edits still on their way move the version on: wait until the preview has caught up with it.
  const deadline = Date.now() + 30000;
  for (;;) {
    const { version } = await editorState(editor);
    const shown = await page.evaluate(() => {
      const img = document.getElementById('preview');
      return img.complete && img.naturalWidth > 0 && img.dataset.stage === 'full' ? Number(img.dataset.version) : -1;
    });
    if (shown === version) break;
    assert.ok(Date.now() < deadline, `the full preview of version ${version} (showing ${shown})`);
    await new Promise((r) => setTimeout(r, 100));
  }
  return page.evaluate((key) => {
    const img = document.getElementById('preview');
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const context = canvas.getContext('2d');
    context.drawImage(img, 0, 0);
    window.keptPixels = window.keptPixels || {};
    window.keptPixels[key] = context.getImageData(0, 0, canvas.width, canvas.height).data;
    return [canvas.width, canvas.height];
  }, name);
}

// How many pixels differ between two kept previews.
function differingPixels(page, a, b) {
  return page.evaluate(([a, b]) => {
    const x = window.keptPixels[a];
    const y = window.keptPixels[b];
    let count = 0;
    for (let i = 0; i < x.length; i += 4) if (x[i] !== y[i] || x[i + 1] !== y[i + 1] || x[i + 2] !== y[i + 2]) ++count;
    return count;
  }, [a, b]);
}

test('dragging a slider changes the preview, with never more than one preview or edit in flight', async (t) => {
  const scene = await newScene(t);
  const { page, editor, problems } = await openEditor(t, browser, scene);
  // The full preview has the preview's size in device pixels, 2:1.
  const frameWidth = await page.evaluate(() => document.getElementById('preview-frame').clientWidth * devicePixelRatio);
  assert.deepEqual(await keepFullPreview(page, editor, 'before'), [frameWidth, Math.round(frameWidth / 2)]);

  const inFlight = { '/api/preview.png': 0, '/api/set': 0 };
  const most = { '/api/preview.png': 0, '/api/set': 0 };
  const endpoint = (request) => new URL(request.url()).pathname;
  page.on('request', (request) => {
    const e = endpoint(request);
    if (e in inFlight) most[e] = Math.max(most[e], ++inFlight[e]);
  });
  const done = (request) => {
    const e = endpoint(request);
    if (e in inFlight) --inFlight[e];
  };
  page.on('requestfinished', done);
  page.on('requestfailed', done);

  // Drag the density slider from its left end to its right in small steps.
  const slider = rowOf(page, 'layers.0.density').locator('input.slider');
  const box = await slider.boundingBox();
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + 2, y);
  await page.mouse.down();
  for (let step = 1; step <= 30; ++step) await page.mouse.move(box.x + 2 + ((box.width - 4) * step) / 30, y);
  await page.mouse.up();

  await keepFullPreview(page, editor, 'after');
  const changed = await differingPixels(page, 'before', 'after');
  assert.ok(changed > 1000, `the preview changed: ${changed} pixels`);
  const stored = (await (await fetch(`${editor.origin}/api/panel?token=${editor.token}`)).json()).find(
    (e) => e.key === 'layers.0.density',
  );
  const end = stored.slider_max ?? stored.max;
  assert.ok(Math.abs(stored.value - end) <= 1e-9 * end, `the slider ended at its right end: ${stored.value}`);
  assert.equal(most['/api/preview.png'], 1, 'previews in flight at once');
  assert.equal(most['/api/set'], 1, 'edits in flight at once');
  assert.match(await page.textContent('#render-time'), new RegExp(`^first \\d+×\\d+×1: \\d+ ms · .*full ${frameWidth}×${Math.round(frameWidth / 2)}×4: \\d+ ms$`));
  // Each render's console line reaches the log pane in words, a line repeated straight after itself
  // once with its count.
  await page.waitForFunction(() => /render ended: [^\n]*\(×\d+\)/.test(document.getElementById('log').textContent));
  const logLines = (await page.textContent('#log')).split('\n');
  assert.ok(logLines.every((line, i) => i === 0 || line !== logLines[i - 1]), logLines.join('\n'));
  assert.deepEqual(problems, []);
});

// Drags a slider from 5% to 95% of its width in MOVES moves, PAUSE ms apart, the button held
// throughout; `whileHeld` runs before the button is let go.
async function dragSlider(page, key, { moves, pause = 0, whileHeld = async () => {} }) {
  const slider = rowOf(page, key).locator('input.slider');
  const box = await slider.boundingBox();
  const y = box.y + box.height / 2;
  const x = (f) => box.x + box.width * (0.05 + 0.9 * f);
  await page.mouse.move(x(0), y);
  await page.mouse.down();
  for (let step = 1; step <= moves; ++step) {
    await page.mouse.move(x(step / moves), y);
    if (pause) await new Promise((r) => setTimeout(r, pause));
  }
  await whileHeld();
  await page.mouse.up();
}

// The /api/set requests the page sent and got answered, with their bodies.
function recordSets(page) {
  const answered = [];
  page.on('requestfinished', (request) => {
    if (new URL(request.url()).pathname === '/api/set') answered.push(request.postDataJSON());
  });
  return answered;
}

test('a slider\'s drag is one undo step, and so is a typed value', async (t) => {
  const scene = await newScene(t);
  const { page, editor } = await openEditor(t, browser, scene);
  const sets = recordSets(page);
  const field = rowOf(page, 'layers.0.density').locator('input.number');
  const before = await field.inputValue();
  const shows = (text) =>
    page.waitForFunction((v) => document.querySelector('#panel .row[data-key="layers.0.density"] input.number').value === v, text);
  const settled = async (count) => {
    const deadline = Date.now() + 10000;
    while (sets.filter((s) => s.final).length < count) {
      assert.ok(Date.now() < deadline, `final edits answered: ${JSON.stringify(sets)}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  };

  await dragSlider(page, 'layers.0.density', { moves: 12, pause: 30 });
  await settled(1);
  assert.ok(sets.some((s) => s.final === false), `the drag sent values on the way: ${JSON.stringify(sets)}`);
  const dragged = await field.inputValue();
  assert.notEqual(dragged, before);
  await page.click('#undo');
  await shows(before);
  assert.equal((await editorState(editor)).can_undo, false, 'the whole drag was one step');

  await field.fill('250');
  await field.press('Enter');
  await settled(2);
  await field.fill('300');
  await field.press('Enter');
  await settled(3);
  await page.click('#undo');
  await shows('250');
  await page.click('#undo');
  await shows(before);
  assert.equal((await editorState(editor)).can_undo, false);
});

// Density 30: over a second for a 256 × 128 preview, tens of seconds for a full one, so that a preview
// cancelled by every change would show nothing new.
const HEAVY_SCENE = heavyScene(30.0);

test('dragging a slider on a heavy scene shows new images before the button is let go', async (t) => {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'heavy.json');
  await writeFile(scene, JSON.stringify(HEAVY_SCENE));
  const { page, editor, problems } = await openEditor(t, browser, scene);
  await page.waitForFunction(() => document.getElementById('preview').dataset.version !== undefined, null, { timeout: 30000 });
  await page.evaluate(() => {
    const img = document.getElementById('preview');
    window.shownVersions = [];
    new MutationObserver(() => window.shownVersions.push(Number(img.dataset.version))).observe(img, {
      attributes: true,
      attributeFilter: ['src'],
    });
  });
  const versionAtStart = (await editorState(editor)).version;
  let shownWhileHeld = [];
  // About two seconds of dragging.
  await dragSlider(page, 'grade_gamma', {
    moves: 16,
    pause: 120,
    whileHeld: async () => {
      shownWhileHeld = await page.evaluate(() => window.shownVersions.slice());
    },
  });
  const newImages = new Set(shownWhileHeld.filter((v) => v > versionAtStart));
  assert.ok(newImages.size >= 2, `images of the drag shown while it went on: versions ${shownWhileHeld.join(', ')}`);
  assert.deepEqual(problems, []);
});

// The first step's size from what previews cost: the widest (2:1, 1 sample) whose estimate fits 40 ms,
// the estimate drawn between the sizes measured.
const FIRST_STEP_CASES = [
  { what: 'nothing measured yet', costs: [], target: 900, first: 64 },
  // 20 ms + 1 µs a sample: 192 × 96 is estimated at 38 ms, 256 × 128 took 53 ms.
  { what: 'a fixed part and a time per sample', costs: [[2048, 22], [32768, 53], [131072, 151], [1048576, 1069]], target: 900, first: 192 },
  // Cheap while small, then dearer per sample: a line through all four would put 256 × 128 at 35 ms.
  { what: 'a cost per sample that grows with the size', costs: [[2048, 5], [8192, 9], [32768, 160], [1048576, 900]], target: 900, first: 128 },
  { what: 'the same size over and over (a drag)', costs: [[8192, 40], [8192, 40], [8192, 40]], target: 900, first: 128 },
  { what: 'the newest time of a size counts (the document got heavier)', costs: [[8192, 10], [8192, 80]], target: 900, first: 64 },
  { what: 'slower than the budget at any size', costs: [[512, 150], [2048, 160]], target: 900, first: 32 },
  { what: 'a preview smaller than the widths tried', costs: [[2048, 1]], target: 40, first: 32 },
];

test('the first image after a change is sized from what recent previews cost, then refined to the preview\'s size', async (t) => {
  const page = await browser.newPage();
  t.after(() => page.close());
  await page.addScriptTag({ path: path.join(SOURCE_DIR, 'app/editor/web/preview.js') });
  for (const c of FIRST_STEP_CASES) {
    const steps = await page.evaluate(({ costs, target }) => {
      const model = new Preview.CostModel();
      for (const [n, ms] of costs) model.note(n, ms);
      return Preview.plan(model, target).map((s) => [s.width, s.height, s.samples]);
    }, c);
    assert.equal(steps[0][0], c.first, `${c.what}: ${JSON.stringify(steps)}`);
    assert.deepEqual(steps[0], [c.first, c.first / 2, 1], c.what);
    assert.deepEqual(steps.at(-1), [c.target, c.target / 2, 4], `${c.what}: ends at the preview's size with 4 samples`);
    for (let k = 1; k < steps.length; ++k) {
      const [w0, h0, s0] = steps[k - 1];
      const [w, h, s] = steps[k];
      assert.ok(w * h * s > w0 * h0 * s0 && w <= c.target, `${c.what}: each step larger, none beyond the preview: ${JSON.stringify(steps)}`);
    }
  }
});

// Values the document refuses, typed into the panel: the message next to the control is the command
// line's, the control shows the stored value again and the file is not touched.
const REFUSED = [
  { key: 'layers.0.density', typed: '-50', cli: '-50%' },
  { key: 'grade_gamma', typed: 'bright', cli: 'bright' },
  { key: 'layers.0.hue_shift', typed: '1e400', cli: '1e400deg' },
];

test('a refused value shows the command line\'s message beside its control and changes nothing', async (t) => {
  const scene = await newScene(t);
  const original = await readFile(scene);
  const { page, editor } = await openEditor(t, browser, scene);
  for (const { key, typed, cli } of REFUSED) {
    const copy = await copyOf(scene, 'cli.json');
    const run = nightdust('set', copy, `${key}=${cli}`);
    assert.equal(run.status, 1, `the command line refuses ${key}=${cli}`);
    const row = rowOf(page, key);
    const field = row.locator('input.number');
    const shownBefore = await field.inputValue();
    await field.fill(typed);
    await field.press('Enter');
    const message = row.locator('.message.error');
    await message.waitFor({ state: 'visible' });
    const text = (await message.textContent()).trim();
    const cliMessage = run.stderr.trim().replaceAll(copy, scene);
    assert.ok(text.length > 0 && cliMessage.includes(text), `${key}=${typed}: page says "${text}", command line "${cliMessage}"`);
    await page.waitForFunction(
      ([k, v]) => document.querySelector(`#panel .row[data-key="${k}"] input.number`).value === v,
      [key, shownBefore],
    );
    const state = await editorState(editor);
    assert.equal(state.dirty, false, `${key}: nothing stored`);
  }
  assert.deepEqual(await readFile(scene), original, 'the scene file is unchanged');
});

test('undo steps back over two edits and redo brings the last one back', async (t) => {
  const scene = await newScene(t);
  const { page, editor } = await openEditor(t, browser, scene);
  const value = async (key) =>
    (await (await fetch(`${editor.origin}/api/panel?token=${editor.token}`)).json()).find((e) => e.key === key).value;
  const type = async (key, text) => {
    const field = rowOf(page, key).locator('input.number');
    await field.fill(text);
    await field.press('Enter');
  };
  const shows = (key, text) =>
    page.waitForFunction(
      ([k, v]) => document.querySelector(`#panel .row[data-key="${k}"] input.number`).value === v,
      [key, text],
    );

  await type('layers.0.density', '300');
  await shows('layers.0.density', '300');
  await type('grade_gamma', '0.5');
  await shows('grade_gamma', '0.5');
  assert.equal(await value('layers.0.density'), 3);

  await page.locator('body').click({ position: { x: 5, y: 5 } });
  await page.keyboard.press('Control+z');
  await shows('grade_gamma', '1');
  assert.equal(await value('layers.0.density'), 3, 'the first edit stays after one undo');
  await page.keyboard.press('Control+z');
  await shows('layers.0.density', '100');
  assert.equal((await editorState(editor)).dirty, false, 'back where the file is');
  await page.keyboard.press('Control+Shift+z');
  await shows('layers.0.density', '300');
  assert.equal(await value('grade_gamma'), 1, 'redo brings back only the first edit');
  const state = await editorState(editor);
  assert.deepEqual([state.can_undo, state.can_redo], [true, true]);
  assert.equal(await page.isDisabled('#redo'), false);
});

test('a click on the preview shows it at 1:1 around that point, another fits it again', async (t) => {
  const scene = await newScene(t);
  const { page, editor } = await openEditor(t, browser, scene);
  await keepFullPreview(page, editor, 'shown');
  const frame = page.locator('#preview-frame');
  const box = await frame.boundingBox();
  await frame.click({ position: { x: box.width * 0.75, y: box.height * 0.75 } });
  await page.locator('#preview-frame.zoomed').waitFor();
  const zoomed = await page.evaluate(() => {
    const img = document.getElementById('preview');
    const frame = document.getElementById('preview-frame');
    return { width: img.getBoundingClientRect().width, natural: img.naturalWidth, scrolled: frame.scrollLeft };
  });
  assert.equal(zoomed.width, zoomed.natural, 'one image pixel per screen pixel');
  assert.ok(zoomed.scrolled > 0 || zoomed.natural <= box.width, 'scrolled towards the clicked point');
  await frame.click({ position: { x: 10, y: 10 } });
  await page.locator('#preview-frame:not(.zoomed)').waitFor();
});
