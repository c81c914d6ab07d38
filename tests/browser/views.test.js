// The preview's 360° view and cube cross against the program's own frame: a scene dark but for a green
// marker where `sample --direction 1 0 0` looks, seen from inside the sphere and on the cross's +X face,
// with WebGL where the browser has it and on the 2D canvas the page falls back to without it; and the
// program's camera image that the 360° view shows once it rests, against the route's own.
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
async function markerScene(t, ...more) {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'marker.json');
  nightdustOk('init', scene);
  nightdustOk('set', scene, 'sky_sphere=true', 'background_gradient=[{"position": 0, "color": [0, 0, 0]}]',
    'layers.0.mode=single_star', 'layers.0.star_x=-0.25', 'layers.0.star_y=0', 'layers.0.star_size=1',
    'layers.0.color=[0.05, 1, 0.05]', 'layers.0.glow=0', ...more);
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

// The pixels of an image element as the page decoded them.
function imagePixels(page, id) {
  return page.evaluate((id) => {
    const image = document.getElementById(id);
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return { width: canvas.width, height: canvas.height, data: Array.from(context.getImageData(0, 0, canvas.width, canvas.height).data) };
  }, id);
}

// Until the sharp image shows the full step of a camera looking `azimuth` degrees round.
function sharpShows(page, azimuth) {
  return page.waitForFunction((azimuth) => {
    const sharp = document.getElementById('sphere-sharp');
    return !sharp.hidden && sharp.dataset.stage === 'full' && Math.abs(Number(sharp.dataset.azimuth) - azimuth) < 1e-9;
  }, azimuth, { timeout: 60000 });
}

test('the turned 360° view shows the program’s camera image at its size, the stretched preview while it moves', async (t) => {
  const scene = await markerScene(t);
  const { page, problems } = await openEditor(t, browser, scene);
  await page.click('#view-sphere');
  await page.click('[data-look="1 0 0"]');
  await sharpShows(page, 90);

  const size = await page.evaluate(() => {
    const canvas = document.getElementById('sphere-view');
    const ratio = window.devicePixelRatio || 1;
    return { width: Math.round(canvas.clientWidth * ratio), height: Math.round(canvas.clientHeight * ratio) };
  });
  const shown = await imagePixels(page, 'sphere-sharp');
  assert.deepEqual([shown.width, shown.height], [size.width, size.height], 'the view’s size in device pixels');
  const at = (image, x, y) => image.data.slice(4 * (y * image.width + x), 4 * (y * image.width + x) + 3);
  const centre = at(shown, Math.floor(shown.width / 2), Math.floor(shown.height / 2));
  assert.ok(isMarker(centre), `looking along +X the centre is the marker: ${centre}`);

  // The route's own PNG for that camera, decoded the same way, pixel for pixel.
  const own = await page.evaluate(async ({ width, height }) => {
    const token = new URLSearchParams(location.search).get('token');
    const response = await fetch(`/api/view.png?yaw=90&pitch=0&fov=90&width=${width}&height=${height}&samples=4`,
      { headers: { 'X-Nightdust-Token': token } });
    const bitmap = await createImageBitmap(await response.blob());
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    return { width: canvas.width, height: canvas.height, data: Array.from(context.getImageData(0, 0, canvas.width, canvas.height).data) };
  }, size);
  assert.equal(own.data.length, shown.data.length);
  assert.ok(own.data.every((v, k) => v === shown.data[k]), 'the view shows the route’s image');

  // Dragging shows the stretched preview at once; once the camera rests the sharp image follows it.
  const box = await page.locator('#sphere-view').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 - box.height / 9, box.y + box.height / 2, { steps: 2 });
  await nextFrames(page);
  assert.equal(await page.isHidden('#sphere-sharp'), true, 'no sharp image of the old camera while turning');
  await page.mouse.up();
  const azimuth = Number(await page.getAttribute('#sphere-view', 'data-azimuth'));
  assert.ok(Math.abs(azimuth - 100) < 1, `turned by a ninth of the field of view: ${azimuth}`);
  await sharpShows(page, azimuth);
  assert.deepEqual(problems, []);
});

// The texture the route gives at a size, decoded in the page, with the view's centre direction sampled
// bilinearly from it (wrapping in u, clamped in v) by the test's own arithmetic.
function routeTexture(page, width, height) {
  return page.evaluate(async ({ width, height }) => {
    const token = new URLSearchParams(location.search).get('token');
    const response = await fetch(`/api/preview.png?width=${width}&height=${height}&samples=4`,
      { headers: { 'X-Nightdust-Token': token } });
    const bitmap = await createImageBitmap(await response.blob());
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    return { width: canvas.width, height: canvas.height, data: Array.from(context.getImageData(0, 0, canvas.width, canvas.height).data) };
  }, { width, height });
}

function bilinear(texture, u, v) {
  const { width, height, data } = texture;
  const x = u * width - 0.5;
  const y = v * height - 0.5;
  const x0 = Math.floor(x);
  const y0 = Math.floor(y);
  const texel = (ix, iy) => {
    const at = 4 * (Math.max(0, Math.min(height - 1, iy)) * width + (((ix % width) + width) % width));
    return data.slice(at, at + 3);
  };
  const [fx, fy] = [x - x0, y - y0];
  return [0, 1, 2].map((c) => (1 - fx) * (1 - fy) * texel(x0, y0)[c] + fx * (1 - fy) * texel(x0 + 1, y0)[c] +
    (1 - fx) * fy * texel(x0, y0 + 1)[c] + fx * fy * texel(x0 + 1, y0 + 1)[c]);
}

// The next mip level down: each texel the mean of four.
function halved(texture) {
  const width = texture.width / 2;
  const height = texture.height / 2;
  const data = new Array(width * height * 4).fill(0);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      for (const [dx, dy] of [[0, 0], [1, 0], [0, 1], [1, 1]]) {
        const from = 4 * ((2 * y + dy) * texture.width + 2 * x + dx);
        for (let c = 0; c < 4; ++c) data[4 * (y * width + x) + c] += texture.data[from + c] / 4;
      }
    }
  }
  return { width, height, data };
}

// The canvas's pixels as the page shows them.
function canvasPixels(page, id) {
  return page.evaluate((id) => {
    const canvas = document.getElementById(id);
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d');
    context.drawImage(canvas, 0, 0);
    return { width: copy.width, height: copy.height, data: Array.from(context.getImageData(0, 0, copy.width, copy.height).data) };
  }, id);
}

for (const { name, initScript } of [
  { name: 'with WebGL as the browser has it', initScript: undefined },
  { name: 'on the 2D canvas without WebGL', initScript: NO_WEBGL },
]) test(`the 360° view shows a 2048 × 1024 export as an engine samples it, and the exact camera again, ${name}`, async (t) => {
  // A small star, unsaturated, so that filtering shows in its peak.
  const scene = await markerScene(t, 'layers.0.star_size=0.05', 'layers.0.color=[0.02, 0.7, 0.02]');
  const { page, problems } = await openEditor(t, browser, scene, { initScript });
  await page.click('#view-sphere');
  const webgl = (await page.getAttribute('#sphere-view', 'data-renderer')) === 'webgl';
  await page.click('[data-look="1 0 0"]');
  await sharpShows(page, 90);
  const exact = await imagePixels(page, 'sphere-sharp');

  const labels = await page.$$eval('#view-sampling option', (options) => options.map((o) => o.textContent));
  assert.deepEqual(labels.slice(0, 2), ['Camera (exact)', 'As an engine shows a 1024 × 512 panorama']);
  assert.match(labels.at(-1), /8192 × 4096 panorama \(capped to 4096 × 2048/);
  await page.selectOption('#view-sampling', { label: 'As an engine shows a 2048 × 1024 panorama' });
  await page.waitForFunction(() => document.getElementById('sphere-view').dataset.engine === '2048x1024', null, { timeout: 60000 });
  await nextFrames(page);
  assert.equal(await page.isHidden('#sphere-sharp'), true, 'no camera image over the engine’s');
  const drawn = await canvasPixels(page, 'sphere-view');
  assert.deepEqual([drawn.width, drawn.height], [exact.width, exact.height]);

  // The marker as the engine shows it: filtered from the texture's pixels, so its peak is lower than the
  // camera's own and its light spread over more pixels.
  const green = (image) => image.data.filter((_, k) => k % 4 === 1);
  const peak = (image) => green(image).reduce((a, b) => Math.max(a, b), 0);
  const lit = (image) => green(image).filter((g) => g > 10).length;
  t.diagnostic(`marker peak ${peak(exact)} over ${lit(exact)} pixels exact, ${peak(drawn)} over ${lit(drawn)} as an engine`);
  assert.ok(peak(drawn) < peak(exact) - 10, `a lower peak: ${peak(drawn)} against ${peak(exact)}`);
  assert.ok(lit(drawn) > lit(exact), `spread over more pixels: ${lit(drawn)} against ${lit(exact)}`);

  // The centre pixel is the texture's trilinear sample where the camera looks: a view pixel there spans
  // 2 tan(45°) / height radians each way, which is so many texels of the full size (2048 / 2π per
  // radian across, 1024 / π up); the level is its base-2 logarithm, between the full size and the half.
  // The 2D canvas has no mipmaps: the full size alone.
  const texture = await routeTexture(page, 2048, 1024);
  const azimuth = Number(await page.getAttribute('#sphere-view', 'data-azimuth'));
  assert.equal(azimuth, 90);
  // Looking along +X with a 90° field of view: pixel (x, y)'s ray is (1, sy, sx) (right is +Z, up +Y).
  const [x, y] = [Math.floor(drawn.width / 2), Math.floor(drawn.height / 2)];
  const half = Math.tan(Math.PI / 4);
  const sx = ((2 * (x + 0.5)) / drawn.width - 1) * half * (drawn.width / drawn.height);
  const sy = (1 - (2 * (y + 0.5)) / drawn.height) * half;
  const u = 0.5 - Math.atan2(1, sx) / (2 * Math.PI);
  const v = Math.acos(sy / Math.hypot(1, sx, sy)) / Math.PI;
  const level = Math.log2(((2 * half) / drawn.height) * (2048 / (2 * Math.PI)));
  assert.ok(level > 0 && level < 1, `level ${level}`);
  const [fine, coarse] = [bilinear(texture, u, v), bilinear(halved(texture), u, v)];
  const expected = webgl ? fine.map((c, i) => (1 - level) * c + level * coarse[i]) : fine;
  const centre = drawn.data.slice(4 * (y * drawn.width + x), 4 * (y * drawn.width + x) + 3);
  t.diagnostic(`centre ${centre} against the trilinear sample ${expected.map(Math.round)}`);
  assert.ok(expected[1] > 60, 'the centre is on the marker');
  assert.ok(centre.every((c, i) => Math.abs(c - expected[i]) <= 8), `centre ${centre} against the trilinear sample ${expected.map(Math.round)}`);

  // Back to the exact camera: its own image again, pixel for pixel.
  await page.selectOption('#view-sampling', 'exact');
  await sharpShows(page, azimuth);
  const again = await imagePixels(page, 'sphere-sharp');
  assert.ok(again.data.every((value, k) => value === exact.data[k]), 'the camera image as before');
  assert.equal(await page.getAttribute('#sphere-view', 'data-engine'), '');
  assert.deepEqual(problems, []);
});
