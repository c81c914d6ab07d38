// The mask picker of a link entry: none or one of the program's mask kinds (a colour, an image file,
// noise, a gradient, a nested Nightdust), each with its keys. Every edit sends the whole mask object.
'use strict';

const MaskEditor = (() => {
  // The kinds and their keys as the program reads them from documents (/api/mask-schema): each key's
  // type, label, the value a new mask has where the document leaves it out, its choices, unit and rule.
  let schema = [];

  function setSchema(kinds) {
    schema = Array.isArray(kinds) ? kinds : [];
  }

  // How a key of the schema is edited here.
  function fieldOf(key) {
    let type = key.type;
    if (type === 'real' && key.unit === 'degrees') type = 'angle';
    // A gradient a new mask does not have (the noise's colour ramp) is switched on and off.
    if (type === 'gradient' && key.default === null) type = 'ramp';
    return {
      key: key.key, type, label: key.label, fallback: key.default, choices: key.choices, min: key.min,
      rule: key.rule, sliderMin: key.slider_min, sliderMax: key.slider_max,
    };
  }

  // What a number must be, as the loader checks it: shown beside the control.
  const RULE_TEXT = {
    positive: '> 0',
    not_negative: '≥ 0',
    ascending: 'low ≤ high',
  };

  const DEFAULT_RAMP = [
    { position: 0, color: [0, 0, 0], brightness: 1, bias: 0.5, interpolation: 3 },
    { position: 1, color: [1, 1, 1], brightness: 1, bias: 0.5, interpolation: 3 },
  ];

  const { el } = Dom;

  function kindOf(value) {
    return value && typeof value === 'object' ? String(value.shader || '') : '';
  }

  // onChange(mask, final) with mask null for none; listFiles() answers the image files. outer: the
  // link's key path and the panel's ctx, which a nested Nightdust's own panel edits through.
  function create(value, onChange, listFiles, outer = {}) {
    let current = value;
    let disabled = false;
    let builtKind = null;
    let refreshers = [];

    const kind = el('select', { className: 'mask-kind', title: 'Mask shader' });
    kind.append(el('option', { value: '', textContent: 'None' }));
    for (const k of schema) kind.append(el('option', { value: k.shader, textContent: k.label }));
    const keys = el('div', { className: 'mask-keys' });
    const element = el('div', { className: 'mask-editor' }, [kind, keys]);

    // The page's copy moves on at once, so a second edit made before the panel is read again
    // builds on the first; a refused edit is put right by that reading.
    function send(next, final) {
      current = next;
      if (kindOf(current) !== builtKind) {
        build();
        refresh();
      }
      onChange(next, final === undefined ? true : final);
    }

    function withKey(key, v) {
      const next = Object.assign({}, current);
      if (v === undefined) delete next[key];
      else next[key] = v;
      return next;
    }

    kind.addEventListener('change', async () => {
      const name = kind.value;
      if (name === '') return send(null);
      // A kind that needs a file starts with the first one there is.
      const kindInfo = schema.find((k) => k.shader === name);
      const fileKey = kindInfo && kindInfo.keys.find((key) => key.type === 'file');
      if (!fileKey) return send({ shader: name });
      let files = [];
      try {
        files = (await listFiles()).files || [];
      } catch (_) {
        files = [];
      }
      if (files.length === 0) {
        kind.value = kindOf(current);
        element.dispatchEvent(
          new CustomEvent('mask-error', { bubbles: true, detail: 'No image files below the scene\'s folder' }));
        return;
      }
      send({ shader: name, [fileKey.key]: files[0] });
    });

    // A number in the shown unit (degrees for an angle), with a slider over the schema's slider range
    // where it gives one: a drag is one gesture, its last value final.
    function numberField(keyInfo, read, write, integer, unit = { scale: 1, suffix: '' }) {
      const input = el('input', { type: 'number', step: integer ? 1 : 'any', className: 'num' });
      if (typeof keyInfo.min === 'number') input.min = String(keyInfo.min);
      const parts = [];
      let slider = null;
      let sliding = false;
      if (typeof keyInfo.sliderMin === 'number' && typeof keyInfo.sliderMax === 'number') {
        slider = el('input', { type: 'range', className: 'slider', step: 'any' });
        slider.min = String(keyInfo.sliderMin * unit.scale);
        slider.max = String(keyInfo.sliderMax * unit.scale);
        slider.addEventListener('pointerdown', () => (sliding = true));
        slider.addEventListener('input', () => {
          input.value = Values.tidy(Number(slider.value));
          send(withKey(keyInfo.key, write(Number(slider.value))), false);
        });
        slider.addEventListener('change', () => {
          sliding = false;
          send(withKey(keyInfo.key, write(Number(slider.value))));
        });
        parts.push(slider);
      }
      input.addEventListener('change', () => {
        const n = Number(input.value);
        if (input.value.trim() === '' || !Number.isFinite(n)) return refresh();
        send(withKey(keyInfo.key, write(n)));
      });
      parts.push(input);
      if (unit.suffix) parts.push(el('span', { className: 'unit', textContent: unit.suffix }));
      const node = parts.length === 1 ? input : el('span', { className: 'mask-number' }, parts);
      return {
        node,
        refresh() {
          const shown = read();
          if (document.activeElement !== input) input.value = Values.tidy(shown);
          if (slider && !sliding) slider.value = String(shown);
          input.disabled = disabled;
          if (slider) slider.disabled = disabled;
        },
      };
    }

    function field(keyInfo) {
      const stored = () => (current[keyInfo.key] === undefined ? keyInfo.fallback : current[keyInfo.key]);
      switch (keyInfo.type) {
        case 'integer':
        case 'real':
          return numberField(keyInfo, stored, (n) => n, keyInfo.type === 'integer');
        case 'angle':
          return numberField(keyInfo, () => (stored() * 180) / Math.PI, (n) => (n * Math.PI) / 180, false,
            Values.unitOf({ unit: 'degrees' }));
        case 'pair': {
          const part = (i) =>
            numberField({ key: keyInfo.key, min: keyInfo.min }, () => stored()[i], (n) => {
              const pair = stored().slice();
              pair[i] = n;
              return pair;
            });
          const a = part(0);
          const b = part(1);
          return { node: el('span', { className: 'pair' }, [a.node, b.node]), refresh: () => (a.refresh(), b.refresh()) };
        }
        case 'choice': {
          const select = el('select');
          for (const name of keyInfo.choices) select.append(el('option', { value: name, textContent: name }));
          select.addEventListener('change', () => send(withKey(keyInfo.key, select.value)));
          return {
            node: select,
            refresh() {
              select.value = stored();
              select.disabled = disabled;
            },
          };
        }
        case 'color': {
          const picker = el('input', { type: 'color' });
          picker.addEventListener('input', () => send(withKey(keyInfo.key, Values.hexToColor(picker.value)), false));
          picker.addEventListener('change', () => send(withKey(keyInfo.key, Values.hexToColor(picker.value))));
          return {
            node: picker,
            refresh() {
              picker.value = Values.colorToHex(stored());
              picker.disabled = disabled;
            },
          };
        }
        case 'file': {
          const select = el('select');
          const fill = async () => {
            let files = [];
            try {
              files = (await listFiles()).files || [];
            } catch (_) {
              files = [];
            }
            const chosen = current[keyInfo.key];
            if (chosen && !files.includes(chosen)) files.unshift(chosen);
            select.replaceChildren(...files.map((f) => el('option', { value: f, textContent: f })));
            select.value = chosen || '';
          };
          select.addEventListener('focus', fill);
          select.addEventListener('change', () => send(withKey(keyInfo.key, select.value)));
          fill();
          return {
            node: select,
            refresh() {
              if (current[keyInfo.key] && select.value !== current[keyInfo.key]) fill();
              select.disabled = disabled;
            },
          };
        }
        case 'gradient':
        case 'ramp': {
          const optional = keyInfo.type === 'ramp';
          const editor = GradientEditor.create(stored() || DEFAULT_RAMP, (knots, final) =>
            send(withKey(keyInfo.key, knots), final));
          const toggle = el('input', { type: 'checkbox', title: 'Colour the mask with a ramp' });
          toggle.addEventListener('change', () => send(withKey(keyInfo.key, toggle.checked ? DEFAULT_RAMP : undefined)));
          const box = el('div', { className: 'mask-gradient' }, optional ? [toggle, editor.element] : [editor.element]);
          return {
            node: box,
            refresh() {
              const knots = stored();
              toggle.checked = Boolean(knots);
              toggle.disabled = disabled;
              editor.element.hidden = optional && !knots;
              editor.update(knots || DEFAULT_RAMP, disabled);
            },
          };
        }
        default:
          return { node: el('span'), refresh() {} };
      }
    }

    // A nested Nightdust: its own attribute panel, from the program's description of that instance
    // (/api/panel?mask=PATH), whose entries carry the whole key path, so each control sets its key as
    // a top-level one does (undo, warnings, refusals). Buttons and layer tools rewrite the mask's layer
    // list, one set of the whole mask. The mask as JSON stays as an advanced view.
    function nestedScene() {
      const root = el('div', { className: 'nested-panel' });
      let shown = null; // the mask the nested panel shows, as JSON text
      let sent = 0; // edits made in the nested panel: one made while its panel was on its way outdates it
      let asked = 0;
      const layersOf = () => (Array.isArray(current.layers) ? current.layers : [{}]);
      const withLayers = (layers) => Object.assign({}, current, { layers });
      const nestedCtx = {
        set(entry, value, final) {
          sent += 1;
          outer.ctx.set(entry.panel ? entry : Object.assign({}, entry, { panel }), value, final);
        },
        press(entry) {
          const layers = layersOf();
          if (entry.button === 'add-layer') send(withLayers(layers.concat([{}])));
          else if (entry.button === 'remove-layer' && layers.length > 1) send(withLayers(layers.slice(0, -1)));
          else if (entry.button === 'about') outer.ctx.press(entry);
        },
        layer(change) {
          const layers = layersOf().slice();
          if (change.action === 'move') layers.splice(change.to, 0, layers.splice(change.from, 1)[0]);
          else if (change.action === 'duplicate') layers.splice(change.index + 1, 0, layers[change.index]);
          else if (change.action === 'remove' && layers.length > 1) layers.splice(change.index, 1);
          send(withLayers(layers));
        },
        listFiles,
      };
      const panel = new Panel.AttributePanel(root, nestedCtx, { keyPrefix: outer.key + '.' });
      async function load(revertId) {
        const text = JSON.stringify(current);
        const ask = ++asked;
        const sentBefore = sent;
        let entries;
        try {
          entries = await Api.panel(outer.key);
        } catch (err) {
          element.dispatchEvent(new CustomEvent('mask-error', { bubbles: true, detail: err.message }));
          return;
        }
        if (ask !== asked || (sent !== sentBefore && revertId === undefined)) return;
        shown = text;
        panel.show(entries);
        const entry = revertId === undefined ? null : entries.find((e) => e.id === revertId);
        if (entry) panel.revert(entry);
      }
      // After a refused value, the control goes back to the stored one.
      panel.reload = (revertId) => load(revertId);
      // A nested control's own message stays under it.
      root.addEventListener('mask-error', (event) => {
        const row = event.target.closest('.row');
        if (!row || !root.contains(row) || row === root) return;
        event.stopPropagation();
        panel.message(Number(row.dataset.id), event.detail, 'error');
      });

      const text = el('textarea', { className: 'json', rows: 8, spellcheck: false });
      const apply = el('button', { type: 'button', className: 'small', textContent: 'Apply' });
      apply.addEventListener('click', () => {
        let parsed;
        try {
          parsed = JSON.parse(text.value);
        } catch (err) {
          element.dispatchEvent(new CustomEvent('mask-error', { bubbles: true, detail: 'Malformed JSON: ' + err.message }));
          return;
        }
        send(Object.assign({}, parsed, { shader: builtKind }));
      });
      const raw = el('details', { className: 'raw-json' }, [
        el('summary', { textContent: 'JSON (advanced)' }),
        el('div', { className: 'nested' }, [text, apply]),
      ]);
      return {
        node: el('div', { className: 'nested-scene' }, [root, raw]),
        refresh() {
          if (document.activeElement !== text) {
            const value = Object.assign({}, current);
            delete value.shader;
            text.value = JSON.stringify(value, null, 2);
          }
          text.disabled = apply.disabled = disabled;
          if (outer.key && JSON.stringify(current) !== shown) load();
        },
      };
    }

    // A band's centre picked on the 360° view: one set of the mask's `center` key path, so it is one
    // undo step and a refusal shows under the link's control.
    function bandPickButton(row) {
      if (!outer.key || !outer.ctx || !outer.entry) return;
      const button = el('button', {
        type: 'button', className: 'small pick-button', textContent: 'Pick on the 360° view',
        title: 'Click the sky where the band\'s centre line should pass (Esc cancels)',
      });
      button.setAttribute('aria-pressed', 'false');
      button.addEventListener('click', () => BandPick.toggle(button, outer.key, (center) => {
        current = withKey('center', center);
        refresh();
        outer.ctx.set(Object.assign({}, outer.entry, { key: outer.key + '.center' }), center, true);
      }));
      row.classList.add('pick-row');
      row.append(button);
      refreshers.push(() => {
        button.hidden = current.axis !== 'band';
        button.disabled = disabled;
      });
    }

    function build() {
      const name = kindOf(current);
      builtKind = name;
      keys.replaceChildren();
      refreshers = [];
      const kindInfo = schema.find((k) => k.shader === name);
      if (kindInfo && kindInfo.nested) {
        const nested = nestedScene();
        keys.append(nested.node);
        refreshers.push(nested.refresh);
        return;
      }
      for (const keyInfo of (kindInfo ? kindInfo.keys : []).map(fieldOf)) {
        const f = field(keyInfo);
        const wide = keyInfo.type === 'gradient' || keyInfo.type === 'ramp';
        const row = el('div', { className: 'mask-row' + (wide ? ' wide' : '') }, [
          el('span', { className: 'mask-label', textContent: keyInfo.label }),
          f.node,
        ]);
        const rule = RULE_TEXT[keyInfo.rule];
        if (rule) row.append(el('span', { className: 'mask-rule', textContent: rule, title: 'The loader takes ' + rule }));
        // Sliders line up whether or not their key has a rule.
        else if (f.node.classList.contains('mask-number')) row.append(el('span', { className: 'mask-rule-space' }));
        row.dataset.key = keyInfo.key;
        keys.append(row);
        refreshers.push(f.refresh);
        if (name === 'gradient' && keyInfo.key === 'center') bandPickButton(row);
      }
    }

    function refresh() {
      kind.value = kindOf(current);
      kind.disabled = disabled;
      for (const r of refreshers) r();
    }

    build();
    refresh();

    return {
      element,
      kindSelect: kind,
      update(next, isDisabled) {
        current = next;
        disabled = Boolean(isDisabled);
        if (kindOf(current) !== builtKind) build();
        refresh();
      },
    };
  }

  return { create, setSchema };
})();
