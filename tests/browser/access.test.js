// Only a holder of the printed token reaches the editor: the page, its files and the API.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { readFile } from 'node:fs/promises';
import { launchBrowser, startEditor, tempFolder, nightdustOk } from './support/editor_session.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

test('the printed address is on 127.0.0.1 with a fresh token each run', async (t) => {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'scene.json');
  const first = await startEditor(t, scene);
  const second = await startEditor(t, scene);
  for (const editor of [first, second]) {
    assert.match(editor.url, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32,}$/);
  }
  assert.notEqual(first.token, second.token);
});

test('a page opened without the token, or with a wrong one, gets nothing', async (t) => {
  const folder = await tempFolder(t);
  const scene = path.join(folder, 'scene.json');
  nightdustOk('init', scene);
  const original = await readFile(scene);
  const editor = await startEditor(t, scene);
  const wrong = editor.token.replace(/^./, (c) => (c === '0' ? '1' : '0'));

  const context = await browser.newContext();
  t.after(() => context.close());
  const page = await context.newPage();
  for (const address of [`${editor.origin}/`, `${editor.origin}/?token=${wrong}`, `${editor.origin}/editor.js`]) {
    const response = await page.goto(address);
    assert.equal(response.status(), 403, address);
    assert.equal(await page.locator('#panel').count(), 0, `${address}: no panel`);
  }

  // The API from a script: refused without the token or with a wrong one, in the query or the header.
  const calls = [
    ['GET', '/api/panel'],
    ['GET', '/api/state'],
    ['GET', '/api/preview.png?width=8&height=4&samples=1'],
    ['POST', '/api/set', { key: 'grade_gamma', value: 2 }],
    ['POST', '/api/press', { button: 'add-layer' }],
    ['POST', '/api/save', { force: true }],
  ];
  for (const [method, apiPath, body] of calls) {
    for (const headers of [{}, { 'X-Nightdust-Token': wrong }]) {
      const response = await fetch(editor.origin + apiPath, {
        method,
        headers: { 'Content-Type': 'application/json', ...headers },
        body: body && JSON.stringify(body),
      });
      assert.equal(response.status, 403, `${method} ${apiPath} with ${JSON.stringify(headers)}`);
    }
  }
  assert.deepEqual(await readFile(scene), original, 'nothing reached the document');

  // And with it, the same page opens.
  const response = await page.goto(editor.url);
  assert.equal(response.status(), 200);
  await page.waitForSelector('#panel .row');
});
