// The preview's 360° view and cube cross against the program's own frame: a scene dark but for a green
// marker where `sample --direction 1 0 0` looks, seen from inside the sphere and on the cross's +X face,
// with WebGL where the browser has it and on the 2D canvas the page falls back to without it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launchBrowser, openEditor, tempFolder, nightdustOk, editorState } from './support/editor_session.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

// A single green star centred at u = 0.25, v = 0.5 on a black sky; sky sphere on, so it is round.
async function markerScene(t) {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'marker.json');
  nightdustOk('init', scene);
  nightdustOk('set', scene, 'sky_sphere=true', 'background_gradient=[{"position": 0, "color": [0, 0, 0]}]',
    'layers.0.mode=single_star', 'layers.0.star_x=-0.25', 'layers.0.star_y=0', 'layers.0.star_size=1',
    'layers.0.color=[0.05, 1, 0.05]', 'layers.0.glow=0');
  return scene;
}

const isMarker = ([r, g, b]) => g > 120 && r < g / 2 && b < g / 2;
const isDark = ([r, g, b]) => r < 40 && g < 40 && b < 40;

function sampled(scene, ...direction) {
  return nightdustOk('sample', scene, '--direction', ...direction.map(String)).trim().split(/\s+/).map(Number)
    .map((c) => Math.round(Math.min(1, c) * 255));
}

// The pixel at (fx, fy) (fractions of the size) of a canvas as the page shows it.
function canvasPixel(page, id, fx, fy) {
  return page.evaluate(([id, fx, fy]) => {
    const canvas = document.getElementById(id);
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d');
    context.drawImage(canvas, 0, 0);
    const x = Math.floor(fx * canvas.width);
    const y = Math.floor(fy * canvas.height);
    return Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3));
  }, [id, fx, fy]);
}

// Waits until the canvas shows a preview of the document's current version: the coarse one will do,
// the marker is several of its pixels wide.
async function showsPreview(page, editor, id) {
  const { version } = await editorState(editor);
  await page.waitForFunction(([id, version]) => Number(document.getElementById(id).dataset.version) === version,
    [id, version], { timeout: 30000 });
}

// Until the page has drawn two more frames: whatever it scheduled is on the canvas then.
function nextFrames(page) {
  return page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

const NO_WEBGL = () => {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    return /webgl/i.test(kind) ? null : getContext.call(this, kind, ...rest);
  };
};

for (const { name, initScript } of [
  { name: 'as the browser draws it', initScript: undefined },
  { name: 'on the 2D canvas without WebGL', initScript: NO_WEBGL },
]) {
  test(`the 360° view and the cube cross show the +X marker where the program looks, ${name}`, async (t) => {
    const scene = await markerScene(t);
    assert.ok(isMarker(sampled(scene, 1, 0, 0)), 'the program sees the marker along +X');
    assert.ok(isDark(sampled(scene, -1, 0, 0)) && isDark(sampled(scene, 0, 0, -1)), 'and dark elsewhere');
    const { page, editor, problems } = await openEditor(t, browser, scene, { initScript });

    await page.click('#view-sphere');
    assert.equal(await page.isVisible('#preview-frame'), false, 'one view at a time');
    const renderer = await page.getAttribute('#sphere-view', 'data-renderer');
    if (initScript) assert.equal(renderer, '2d');
    t.diagnostic(`360° view drawn with ${renderer}`);
    await page.click('[data-look="1 0 0"]');
    await showsPreview(page, editor, 'sphere-view');
    // The view turns at its next frame: a preview that came before the click was drawn looking elsewhere.
    await nextFrames(page);
    assert.match(await page.textContent('#sphere-readout'), /azimuth 90°.*elevation 0°/);
    const centre = await canvasPixel(page, 'sphere-view', 0.5, 0.5);
    assert.ok(isMarker(centre), `the centre looking along +X is the marker: ${centre}`);

    // A drag across the view's height turns it by the field of view (90°): from +X to +Z.
    const box = await page.locator('#sphere-view').boundingBox();
    await page.mouse.move(box.x + box.width * 0.75, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.75 - box.height, box.y + box.height / 2, { steps: 4 });
    await page.mouse.up();
    assert.match(await page.textContent('#sphere-readout'), /azimuth (180|-180)°/);
    await page.waitForFunction(() => Math.abs(Math.abs(Number(document.getElementById('sphere-view').dataset.azimuth)) - 180) < 1);
    await nextFrames(page);
    const away = await canvasPixel(page, 'sphere-view', 0.5, 0.5);
    assert.ok(isDark(away), `turned to +Z the centre is dark: ${away}`);

    await page.click('#view-cross');
    await showsPreview(page, editor, 'cross-view');
    const faces = { px: [2.5, 1.5], nx: [0.5, 1.5], nz: [1.5, 1.5], pz: [3.5, 1.5], py: [1.5, 0.5], ny: [1.5, 2.5] };
    for (const [face, [column, row]] of Object.entries(faces)) {
      const pixel = await canvasPixel(page, 'cross-view', column / 4, row / 3);
      if (face === 'px') assert.ok(isMarker(pixel), `the +X face holds the marker: ${pixel}`);
      else assert.ok(isDark(pixel), `the ${face} face's centre is dark: ${pixel}`);
    }
    assert.deepEqual(problems, []);
  });
}
