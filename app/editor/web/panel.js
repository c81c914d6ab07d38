// The attribute panel, built from the module's description (/api/panel): groups in order, one row
// per visible entry with a control for its data type. A refresh with the same entries updates the
// values and states in place, so a control being dragged or typed into keeps its grip; entries that
// appear or disappear (a layer's mode, Add Layer) rebuild it, keeping collapsed groups and scroll.
'use strict';

const Panel = (() => {
  const { el } = Dom;

  // Entries shown: not hidden, inside groups that are shown.
  function visibleEntries(entries) {
    const byId = new Map(entries.map((e) => [e.id, e]));
    const shown = (entry) => {
      for (let e = entry; e; e = e.parent === null ? null : byId.get(e.parent)) if (e.hidden) return false;
      return true;
    };
    return entries.filter(shown);
  }

  function structureOf(entries) {
    return entries
      .map((e) => [e.id, e.data_type, e.hidden, e.label, e.parent, e.key, (e.choices || []).length].join(':'))
      .join('|');
  }

  function rangeText(entry) {
    const unit = Values.unitOf(entry);
    const show = (v) => (v === null || v === undefined ? null : Values.tidy(v * unit.scale) + unit.suffix);
    const low = show(entry.min);
    const high = show(entry.max);
    if (low === null && high === null) return '';
    return ` (${low === null ? '−∞' : low} to ${high === null ? '∞' : high})`;
  }

  // A slider with a number field in the panel's unit; the field takes text such as "350" or "3.5%"...
  function realControl(entry, ctx) {
    const unit = Values.unitOf(entry);
    const low = entry.slider_min !== null && entry.slider_min !== undefined ? entry.slider_min : entry.min;
    const high = entry.slider_max !== null && entry.slider_max !== undefined ? entry.slider_max : entry.max;
    const hasSlider = low !== null && low !== undefined && high !== null && high !== undefined && high > low;
    const number = el('input', { type: 'text', inputMode: 'decimal', className: 'number', spellcheck: false });
    const parts = [];
    let slider = null;
    let sliding = false;
    let typing = false;
    if (hasSlider) {
      slider = el('input', { type: 'range', className: 'slider' });
      slider.min = String(low * unit.scale);
      slider.max = String(high * unit.scale);
      slider.step = entry.step ? String(entry.step * unit.scale) : 'any';
      slider.addEventListener('pointerdown', () => (sliding = true));
      slider.addEventListener('pointerup', () => (sliding = false));
      slider.addEventListener('input', () => {
        number.value = Values.tidy(Number(slider.value));
        ctx.set(entry, Values.typedValue(entry, slider.value), false);
      });
      slider.addEventListener('change', () => {
        sliding = false;
        ctx.set(entry, Values.typedValue(entry, slider.value), true);
      });
      parts.push(slider);
    }
    number.addEventListener('input', () => (typing = true));
    number.addEventListener('change', () => {
      typing = false;
      ctx.set(entry, Values.typedValue(entry, number.value), true);
    });
    // Enter commits through the input's own change event.
    number.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') {
        typing = false;
        show(current, true);
      }
    });
    parts.push(number);
    parts.push(el('span', { className: 'unit', textContent: unit.suffix }));
    let current = entry;
    function show(e, force) {
      current = e;
      const display = Values.toDisplay(e, e.value);
      if (force || !typing) number.value = display === null ? '' : Values.tidy(display);
      if (slider && (force || !sliding)) slider.value = String(display);
      number.disabled = !e.enabled;
      if (slider) slider.disabled = !e.enabled;
    }
    return { nodes: parts, update: show };
  }

  function choiceControl(entry, ctx) {
    const select = el('select', { className: 'choice' });
    for (const choice of entry.choices) select.append(el('option', { value: choice.value, textContent: choice.label }));
    select.addEventListener('change', () => ctx.set(entry, Number(select.value), true));
    return {
      nodes: [select],
      update(e) {
        select.value = String(e.value);
        select.disabled = !e.enabled;
      },
    };
  }

  function integerControl(entry, ctx) {
    const number = el('input', { type: 'text', inputMode: 'numeric', className: 'number', spellcheck: false });
    let typing = false;
    number.addEventListener('input', () => (typing = true));
    number.addEventListener('change', () => {
      typing = false;
      ctx.set(entry, number.value.trim(), true);
    });
    return {
      nodes: [number, el('span', { className: 'unit' })],
      update(e, force) {
        if (force || !typing) number.value = e.value === null ? '' : String(e.value);
        number.disabled = !e.enabled;
      },
    };
  }

  function boolControl(entry, ctx) {
    const box = el('input', { type: 'checkbox', className: 'check' });
    box.addEventListener('change', () => ctx.set(entry, box.checked, true));
    return {
      nodes: [box],
      update(e) {
        box.checked = Boolean(e.value);
        box.disabled = !e.enabled;
      },
    };
  }

  function colorControl(entry, ctx) {
    const picker = el('input', { type: 'color', className: 'color' });
    const text = el('span', { className: 'color-values' });
    picker.addEventListener('input', () => ctx.set(entry, Values.hexToColor(picker.value), false));
    picker.addEventListener('change', () => ctx.set(entry, Values.hexToColor(picker.value), true));
    return {
      nodes: [picker, text],
      update(e) {
        const rgb = e.value || [0, 0, 0];
        picker.value = Values.colorToHex(rgb);
        text.textContent = rgb.map((c) => Values.tidy(c)).join(' ');
        picker.disabled = !e.enabled;
      },
    };
  }

  function gradientControl(entry, ctx) {
    const editor = GradientEditor.create(entry.value || [], (knots, final) => ctx.set(entry, knots, final));
    return { nodes: [editor.element], update: (e) => editor.update(e.value || [], !e.enabled), wide: true };
  }

  function linkControl(entry, ctx) {
    const editor = MaskEditor.create(entry.value, (mask, final) => ctx.set(entry, mask, final), ctx.listFiles,
      { key: entry.key, ctx, entry });
    return { nodes: [editor.element], update: (e) => editor.update(e.value, !e.enabled), wide: true };
  }

  function buttonControl(entry, ctx) {
    const button = el('button', { type: 'button', className: 'press', textContent: entry.label });
    button.dataset.button = entry.button || '';
    button.addEventListener('click', () => ctx.press(entry));
    const nodes = [button];
    if (entry.button === 'add-layer' && ctx.presetPicker) nodes.push(ctx.presetPicker());
    return {
      nodes,
      update(e) {
        button.disabled = !e.enabled;
      },
      bare: true,
    };
  }

  function readOnlyControl() {
    const text = el('span', { className: 'readonly' });
    return {
      nodes: [text],
      update(e) {
        text.textContent = e.value === null ? '' : JSON.stringify(e.value);
      },
    };
  }

  function controlFor(entry, ctx) {
    switch (entry.data_type_name) {
      case 'real':
        return realControl(entry, ctx);
      case 'integer':
        return entry.choices && entry.choices.length ? choiceControl(entry, ctx) : integerControl(entry, ctx);
      case 'bool':
        return boolControl(entry, ctx);
      case 'color':
        return colorControl(entry, ctx);
      case 'gradient':
        return gradientControl(entry, ctx);
      case 'link':
        return linkControl(entry, ctx);
      case 'button':
        return buttonControl(entry, ctx);
      default:
        return readOnlyControl(entry, ctx);
    }
  }

  // The group each layer's entries start in, by the layer number of their keys (layers.N.key, after the
  // prefix of a nested instance's keys), and the number of layers.
  function layerGroupsOf(visible, keyPrefix) {
    const of = new Map();
    const seen = new Set();
    for (const entry of visible) {
      const key = entry.key || '';
      const match = key.startsWith(keyPrefix) ? /^layers\.(\d+)\./.exec(key.slice(keyPrefix.length)) : null;
      if (!match || entry.parent === null || seen.has(match[1])) continue;
      seen.add(match[1]);
      of.set(entry.parent, Number(match[1]));
    }
    return { of, count: seen.size };
  }

  class AttributePanel {
    // ctx: set(entry, value, final), press(entry), layer(change, label), listFiles(), presetPicker().
    // options.keyPrefix: what leads every key of a nested instance's panel ("layers.2.mask.").
    constructor(root, ctx, options = {}) {
      this.root = root;
      this.ctx = ctx;
      this.keyPrefix = options.keyPrefix || '';
      this.structure = null;
      this.rows = new Map(); // id -> {row, control, message}
      this.collapsed = new Set();
    }

    show(entries) {
      const visible = visibleEntries(entries);
      const structure = structureOf(entries);
      if (structure !== this.structure) this.build(visible);
      this.structure = structure;
      for (const entry of visible) this.updateRow(entry, false);
    }

    // After a refused value: the control shows the stored value even while focused.
    revert(entry) {
      this.updateRow(entry, true);
    }

    updateRow(entry, force) {
      const item = this.rows.get(entry.id);
      if (!item) return;
      item.entry = entry;
      item.row.classList.toggle('disabled', !entry.enabled);
      if (item.control) item.control.update(entry, force);
    }

    message(id, text, kind) {
      const item = this.rows.get(id);
      if (!item || !item.message) return;
      item.message.textContent = text || '';
      item.message.className = 'message' + (kind ? ' ' + kind : '');
      item.message.hidden = !text;
    }

    build(visible) {
      const scroll = this.root.scrollTop;
      this.root.replaceChildren();
      this.rows = new Map();
      this.layerGroups = layerGroupsOf(visible, this.keyPrefix);
      const containers = new Map();
      for (const entry of visible) {
        const parent = entry.parent === null ? this.root : containers.get(entry.parent);
        if (!parent) continue;
        if (entry.data_type_name === 'group') {
          const body = this.group(entry, parent);
          containers.set(entry.id, body);
          continue;
        }
        parent.append(this.row(entry));
      }
      this.root.scrollTop = scroll;
    }

    group(entry, parent) {
      if (!entry.label) {
        // An unnamed group lays its entries out in one line (the layer buttons).
        const line = el('div', { className: 'group-line' });
        line.dataset.id = entry.id;
        parent.append(line);
        this.rows.set(entry.id, { row: line, control: null, entry });
        return line;
      }
      const section = el('section', { className: 'group' + (entry.parent === null ? '' : ' nested') });
      section.dataset.id = entry.id;
      const header = el('button', { type: 'button', className: 'group-header', textContent: entry.label });
      const body = el('div', { className: 'group-body' });
      const collapsed = this.collapsed.has(entry.id);
      section.classList.toggle('collapsed', collapsed);
      header.setAttribute('aria-expanded', String(!collapsed));
      header.addEventListener('click', () => {
        const now = !section.classList.contains('collapsed');
        section.classList.toggle('collapsed', now);
        header.setAttribute('aria-expanded', String(!now));
        if (now) this.collapsed.add(entry.id);
        else this.collapsed.delete(entry.id);
      });
      section.append(header);
      if (this.layerGroups.of.has(entry.id)) section.append(this.layerTools(entry));
      section.append(body);
      parent.append(section);
      this.rows.set(entry.id, { row: section, control: null, entry });
      return body;
    }

    // Beside a layer's header, outside it (a button holds no buttons): the layer's place in the list.
    layerTools(entry) {
      const index = this.layerGroups.of.get(entry.id);
      const last = this.layerGroups.count - 1;
      const tool = (text, change, disabled) => {
        const button = el('button', { type: 'button', className: 'layer-tool', textContent: text, disabled });
        button.addEventListener('click', () => this.ctx.layer(change, `${entry.label}: ${text}`));
        return button;
      };
      const tools = el('span', { className: 'layer-tools' }, [
        tool('Move up', { action: 'move', from: index, to: index - 1 }, index === 0),
        tool('Move down', { action: 'move', from: index, to: index + 1 }, index === last),
        tool('Duplicate', { action: 'duplicate', index }, false),
        tool('Remove', { action: 'remove', index }, last === 0),
      ]);
      tools.dataset.layer = index;
      return tools;
    }

    row(entry) {
      const control = controlFor(entry, this.ctx);
      const message = el('div', { className: 'message', hidden: true });
      let row;
      if (control.bare) {
        row = el('span', { className: 'row bare' }, control.nodes);
      } else {
        const label = el('span', { className: 'label', textContent: entry.label, title: (entry.key || '') + rangeText(entry) });
        const box = el('div', { className: 'control' }, control.nodes);
        row = el('div', { className: 'row' + (control.wide ? ' wide' : '') }, [label, box, message]);
      }
      row.dataset.id = entry.id;
      if (entry.key) row.dataset.key = entry.key;
      row.dataset.type = entry.data_type_name;
      this.rows.set(entry.id, { row, control, message, entry });
      return row;
    }
  }

  return { AttributePanel, visibleEntries };
})();
