// The panel as `describe --json` says it should look, and the panel as the page shows it.
import assert from 'node:assert/strict';

const SCALE = { percent: 100, degrees: 180 / Math.PI };

// Shown entries (not hidden, in shown groups) in the order a reader meets them: each group's
// entries under it, in the description's order.
export function expectedRows(entries) {
  const byId = new Map(entries.map((e) => [e.id, e]));
  const shown = (entry) => {
    for (let e = entry; e; e = e.parent === null ? null : byId.get(e.parent)) if (e.hidden) return false;
    return true;
  };
  const children = new Map();
  for (const entry of entries.filter(shown)) {
    const parent = entry.parent === null ? 'top' : entry.parent;
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(entry);
  }
  const rows = [];
  const walk = (parent) => {
    for (const entry of children.get(parent) || []) {
      rows.push(entry);
      if (entry.data_type_name === 'group') walk(entry.id);
    }
  };
  walk('top');
  return rows;
}

// Every element of the panel that stands for an entry, in document order.
export async function shownRows(page) {
  return page.$$eval('#panel [data-id]', (nodes) =>
    nodes.map((node) => {
      let label = '';
      if (node.matches('section')) label = node.querySelector(':scope > .group-header').textContent;
      else if (node.matches('.bare')) label = node.querySelector('button').textContent;
      else if (!node.matches('.group-line')) label = node.querySelector(':scope > .label').textContent;
      const control = node.matches('.bare')
        ? node.querySelector('button')
        : node.querySelector(':scope > .control input, :scope > .control select');
      const number = node.querySelector(':scope > .control .number');
      const check = node.querySelector(':scope > .control .check');
      const choice = node.querySelector(':scope > .control select.choice');
      return {
        id: Number(node.dataset.id),
        key: node.dataset.key || null,
        label,
        greyed: node.classList.contains('disabled'),
        controlDisabled: control ? control.disabled : null,
        number: number ? number.value : null,
        checked: check ? check.checked : null,
        choice: choice ? Number(choice.value) : null,
      };
    }),
  );
}

// The page's panel shows exactly the description: entries, labels, order, hidden and enabled
// states, and values in the panel's units.
export async function assertPanelMatches(page, entries, what) {
  const expected = expectedRows(entries);
  const rows = await shownRows(page);
  assert.deepEqual(
    rows.map((r) => [r.id, r.label]),
    expected.map((e) => [e.id, e.label]),
    `${what}: entries, labels and order`,
  );
  expected.forEach((entry, i) => {
    const row = rows[i];
    const where = `${what}: ${entry.label || entry.id} (${entry.key || entry.id})`;
    assert.equal(row.key, entry.key ?? null, `${where}: key`);
    if (entry.data_type_name !== 'group') assert.equal(row.greyed, !entry.enabled, `${where}: greyed out`);
    if (row.controlDisabled !== null) assert.equal(row.controlDisabled, !entry.enabled, `${where}: control disabled`);
    if (entry.data_type_name === 'real') {
      const scale = SCALE[entry.unit] || 1;
      const shownValue = Number(row.number) / scale;
      assert.ok(
        Math.abs(shownValue - entry.value) <= 1e-6 * Math.max(1, Math.abs(entry.value)),
        `${where}: shows ${row.number}, stored ${entry.value} (${entry.unit || 'no unit'})`,
      );
    }
    if (entry.data_type_name === 'bool') assert.equal(row.checked, entry.value, `${where}: checkbox`);
    if (entry.choices) assert.equal(row.choice, entry.value, `${where}: choice`);
  });
}

// The row of a document key (`layers.0.density`).
export function rowOf(page, key) {
  return page.locator(`#panel .row[data-key="${key}"]`);
}

// Waits until the panel shows what the description says, for edits whose refresh is on its way.
export async function waitForPanel(page, entries, what) {
  const deadline = Date.now() + 10000;
  for (;;) {
    try {
      return await assertPanelMatches(page, entries, what);
    } catch (err) {
      if (Date.now() > deadline) throw err;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}
