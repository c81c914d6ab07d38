// The editor's live preview as a person meets it: for each gallery example and a heavy scene, the page
// in headless chromium takes a typed value, and this measures the time from the edit to the first image
// of it on the page and to the full one (the preview's size in device pixels, 4 samples). Medians of a
// few edits per scene. Not a test: run it by hand, on a quiet machine for figures worth comparing.
//
//   node bench/editor_preview_timing.js [--edits N] [--nightdust build/nightdust]
//
// It uses the browser tests' support (tests/browser, after `npm ci` there) and Debian's chromium.
import { mkdtemp, rm, copyFile, readdir, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 && at + 1 < args.length ? args[at + 1] : fallback;
};
process.env.NIGHTDUST = path.resolve(option('--nightdust', process.env.NIGHTDUST || path.join(root, 'build/nightdust')));
const EDITS = Number(option('--edits', '3'));

const { launchBrowser, startEditor } = await import('../tests/browser/support/editor_session.js');
const { heavyScene } = await import('../tests/browser/support/heavy_scene.js');

// Density 12: seconds for a full preview.
const HEAVY_SCENE = heavyScene(12.0);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// Cleanups as the test runner's context would run them, last added first.
function cleanupContext() {
  const cleanups = [];
  return { after: (fn) => cleanups.push(fn), run: async () => { for (const fn of cleanups.reverse()) await fn(); } };
}

// One edit of grade_gamma typed into the page: milliseconds to the first image of it and to the full one.
async function timeOneEdit(page, value) {
  return page.evaluate(
    (typed) =>
      new Promise((resolve, reject) => {
        const img = document.getElementById('preview');
        const field = document.querySelector('#panel .row[data-key="grade_gamma"] input.number');
        const before = Number(img.dataset.version);
        const start = performance.now();
        let first = null;
        const timer = setTimeout(() => reject(new Error('no full preview within 120 s')), 120000);
        const observer = new MutationObserver(() => {
          if (Number(img.dataset.version) <= before) return;
          const now = performance.now() - start;
          if (first === null) first = now;
          if (img.dataset.stage === 'full') {
            observer.disconnect();
            clearTimeout(timer);
            // The steps from the page's own time text, written once the image is in.
            setTimeout(() => resolve({ first, full: now, steps: document.getElementById('render-time').textContent }));
          }
        });
        observer.observe(img, { attributes: true, attributeFilter: ['src'] });
        field.value = typed;
        field.dispatchEvent(new Event('change'));
      }),
    value,
  );
}

async function waitForFull(page) {
  await page.waitForFunction(() => document.getElementById('preview').dataset.stage === 'full', null, { timeout: 180000 });
}

async function timeScene(browser, name, writeScene) {
  const folder = await mkdtemp(path.join(tmpdir(), 'nightdust-preview-bench-'));
  const cleanup = cleanupContext();
  try {
    const scene = path.join(folder, 'scene.json');
    await writeScene(scene);
    const editor = await startEditor(cleanup, scene);
    const page = await (await browser.newContext({ viewport: { width: 1400, height: 900 } })).newPage();
    cleanup.after(() => page.close());
    await page.goto(editor.url);
    await page.waitForSelector('#panel .row[data-key="grade_gamma"]');
    await waitForFull(page);
    const runs = [];
    for (let k = 0; k < EDITS; ++k) runs.push(await timeOneEdit(page, k % 2 ? '1' : '0.9'));
    const last = runs[runs.length - 1].steps;
    return { name, first: median(runs.map((r) => r.first)), full: median(runs.map((r) => r.full)), steps: last };
  } finally {
    await cleanup.run();
    await rm(folder, { recursive: true, force: true });
  }
}

const browser = await launchBrowser();
try {
  const scenes = [];
  const examples = (await readdir(path.join(root, 'examples'))).filter((f) => f.endsWith('.json')).sort();
  for (const file of examples) scenes.push([file, (to) => copyFile(path.join(root, 'examples', file), to)]);
  scenes.push(['heavy: 8 dense glowing fields under noise masks', (to) => writeFile(to, JSON.stringify(HEAVY_SCENE))]);
  console.log(`| scene | edit to first image | edit to full image | steps of the last edit |`);
  console.log(`|---|---:|---:|---|`);
  for (const [name, write] of scenes) {
    const r = await timeScene(browser, name, write);
    console.log(`| ${r.name} | ${Math.round(r.first)} ms | ${Math.round(r.full)} ms | ${r.steps} |`);
  }
} finally {
  await browser.close();
}
