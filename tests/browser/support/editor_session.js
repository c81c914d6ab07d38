// What every browser test needs: the program, Debian's chromium, a scene in a temporary folder, a
// running `nightdust edit` and a page on it.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtemp, rm, copyFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch (err) {
  throw new Error(`playwright-core is not installed in tests/browser/node_modules (scripts/setup.sh runs npm ci there): ${err.message}`);
}

const here = path.dirname(fileURLToPath(import.meta.url));
export const SOURCE_DIR = path.resolve(here, '../../..');
export const NIGHTDUST = process.env.NIGHTDUST || path.join(SOURCE_DIR, 'build/nightdust');
export const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

// Flags for a machine without a network: no sandbox (root), nothing fetched in the background.
const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export async function launchBrowser() {
  if (!existsSync(CHROMIUM)) throw new Error(`no browser at ${CHROMIUM} (scripts/setup.sh installs chromium)`);
  if (!existsSync(NIGHTDUST)) throw new Error(`no nightdust program at ${NIGHTDUST} (set NIGHTDUST)`);
  return chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS, headless: true });
}

// Runs the command line; answers its exit status and output.
export function nightdust(...args) {
  const run = spawnSync(NIGHTDUST, args, { encoding: 'utf8' });
  if (run.error) throw run.error;
  return { status: run.status, stdout: run.stdout, stderr: run.stderr };
}

export function nightdustOk(...args) {
  const run = nightdust(...args);
  if (run.status !== 0) throw new Error(`nightdust ${args.join(' ')} failed (${run.status}): ${run.stderr}`);
  return run.stdout;
}

export function describe(scene) {
  return JSON.parse(nightdustOk('describe', scene, '--json'));
}

export async function tempFolder(t) {
  const folder = await mkdtemp(path.join(tmpdir(), 'nightdust-browser-'));
  t.after(() => rm(folder, { recursive: true, force: true }));
  return folder;
}

// A copy of a scene, so the command line can make the edit the page makes, for comparison.
export async function copyOf(scene, name) {
  const copy = path.join(path.dirname(scene), name);
  await copyFile(scene, copy);
  return copy;
}

// Starts `nightdust edit SCENE --no-browser --port 0`; its first stdout line is the page's address.
export async function startEditor(t, scene) {
  const child = spawn(NIGHTDUST, ['edit', scene, '--no-browser', '--port', '0'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  t.after(() => stopEditor(child));
  const lines = createInterface({ input: child.stdout });
  const first = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('nightdust edit printed no address in 20 s: ' + stderr)), 20000);
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolve(line);
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`nightdust edit ended (${code}) before its address: ${stderr}`));
    });
  });
  const url = new URL(first.trim());
  return { child, url: url.href, origin: url.origin, token: url.searchParams.get('token'), stderr: () => stderr };
}

function stopEditor(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

// The editor on SCENE with a page open on it, ready once the panel and first preview are there.
// One browser context per browser: each test's editor has its own port, so pages share nothing.
const contexts = new WeakMap();
async function contextOf(browser) {
  if (!contexts.has(browser)) contexts.set(browser, browser.newContext({ viewport: { width: 1400, height: 900 } }));
  return contexts.get(browser);
}

// initScript, when given, runs in the page before its own scripts (to take a browser feature away).
export async function openEditor(t, browser, scene, { initScript } = {}) {
  // Cleanups run in the order given: the page goes before the editor it polls.
  const context = await contextOf(browser);
  const page = await context.newPage();
  if (initScript) await page.addInitScript(initScript);
  t.after(() => (page.isClosed() ? undefined : page.close()));
  const editor = await startEditor(t, scene);
  const problems = [];
  page.on('pageerror', (err) => problems.push(err.message));
  // The browser logs every 4xx answer; a refused value (400) and a cancelled preview (409) are
  // answers the page handles, anything else is a problem.
  page.on('console', (message) => {
    const text = message.text();
    if (message.type() === 'error' && !/status of 40[09] /.test(text)) problems.push(text);
  });
  await page.goto(editor.url);
  await page.waitForSelector('body[data-ready="true"]');
  await page.waitForSelector('#panel .row');
  return { editor, page, context, problems };
}

// The API as a script uses it, with the token in the header.
export async function api(editor, method, apiPath, body) {
  const response = await fetch(editor.origin + apiPath, {
    method,
    headers: { 'X-Nightdust-Token': editor.token, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}

export async function editorState(editor) {
  return (await api(editor, 'GET', '/api/state')).body;
}
