// The layer preset picker beside Add Layer: the chosen preset is inserted after the last layer as one
// undo step, as `layer SCENE insert N --preset NAME` does; the layer's Move buttons take it anywhere.
'use strict';

const LayerPresets = (() => {
  const { el } = Dom;
  let listing = null; // asked once; the panel rebuilds its rows often
  let chosen = null; // kept across rebuilds

  // insert(name): inserts that preset. Returns the picker's node.
  function picker(insert) {
    const select = el('select', { className: 'preset-picker', title: 'Layer preset' });
    select.setAttribute('aria-label', 'Layer preset');
    const button = el('button', {
      type: 'button',
      className: 'press preset-insert',
      textContent: 'Insert',
      title: 'Insert the chosen preset as a new last layer',
      disabled: true,
    });
    listing = listing || Api.layerPresets();
    listing.then(
      (presets) => {
        for (const preset of presets) {
          const text = preset.name + (preset.user ? ' (yours)' : '');
          select.append(el('option', { value: preset.name, textContent: text, title: preset.description }));
        }
        if (presets.some((p) => p.name === chosen)) select.value = chosen;
        select.title = select.selectedOptions.length ? select.selectedOptions[0].title : 'Layer preset';
        button.disabled = presets.length === 0;
      },
      () => {
        listing = null; // asked again at the next rebuild
        select.disabled = true;
      },
    );
    select.addEventListener('change', () => {
      chosen = select.value;
      select.title = select.selectedOptions[0].title;
    });
    button.addEventListener('click', () => insert(select.value));
    return el('span', { className: 'preset-tools' }, [select, button]);
  }

  return { picker };
})();
