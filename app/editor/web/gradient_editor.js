// A gradient editor: the bar with its knots (click the bar to add one, drag a knot to move it) and
// the selected knot's position, colour, brightness, bias and interpolation.
'use strict';

const GradientEditor = (() => {
  const INTERPOLATIONS = [
    [2, 'Smooth'],
    [3, 'Linear'],
    [4, 'Linear (4)'],
    [5, 'Step'],
  ];

  const { el } = Dom;

  function copyKnots(knots) {
    return (knots || []).map((k) => ({
      position: k.position,
      color: k.color.slice(),
      brightness: k.brightness === undefined ? 1 : k.brightness,
      bias: k.bias === undefined ? 0.5 : k.bias,
      interpolation: k.interpolation === undefined ? 2 : k.interpolation,
    }));
  }

  // onChange(knots, final): final is false while a knot is being dragged.
  function create(knots, onChange) {
    let current = copyKnots(knots);
    let selected = current.length > 0 ? 0 : -1;
    let disabled = false;
    let dragging = false;

    const canvas = el('canvas', { className: 'gradient-bar', width: 256, height: 1, title: 'Click to add a knot' });
    const track = el('div', { className: 'gradient-track' });
    const position = el('input', { type: 'number', min: 0, max: 1, step: 0.01, title: 'Position' });
    const color = el('input', { type: 'color', title: 'Colour' });
    const brightness = el('input', { type: 'number', step: 0.1, title: 'Brightness' });
    const bias = el('input', { type: 'number', min: 0, max: 1, step: 0.05, title: 'Bias' });
    const interpolation = el('select', { title: 'Interpolation' });
    for (const [value, name] of INTERPOLATIONS) interpolation.append(el('option', { value, textContent: name }));
    const remove = el('button', { type: 'button', className: 'small', textContent: 'Delete', title: 'Delete knot' });
    const details = el('div', { className: 'knot-details' }, [
      el('label', {}, ['Pos ', position]),
      color,
      el('label', {}, ['Bright ', brightness]),
      el('label', {}, ['Bias ', bias]),
      interpolation,
      remove,
    ]);
    const element = el('div', { className: 'gradient-editor' }, [
      el('div', { className: 'gradient-bar-wrap' }, [canvas, track]),
      details,
    ]);

    function emit(final) {
      onChange(copyKnots(current), final);
    }

    function draw() {
      const context = canvas.getContext('2d');
      const image = context.createImageData(canvas.width, 1);
      for (let x = 0; x < canvas.width; ++x) {
        const rgb = Values.gradientAt(current, (x + 0.5) / canvas.width);
        for (let c = 0; c < 3; ++c) image.data[4 * x + c] = Math.round(Values.clamp01(rgb[c]) * 255);
        image.data[4 * x + 3] = 255;
      }
      context.putImageData(image, 0, 0);
    }

    function drawKnots() {
      track.replaceChildren();
      current.forEach((knot, index) => {
        const marker = el('button', {
          type: 'button',
          className: 'knot' + (index === selected ? ' selected' : ''),
          title: `Knot at ${Values.tidy(knot.position)}`,
          disabled,
        });
        marker.style.left = Values.clamp01(knot.position) * 100 + '%';
        marker.style.background = Values.cssColor(knot.color);
        marker.dataset.index = index;
        marker.addEventListener('pointerdown', (event) => startDrag(event, index));
        marker.addEventListener('keydown', (event) => {
          if (event.key === 'Delete' || event.key === 'Backspace') {
            event.preventDefault();
            deleteSelected();
          }
        });
        track.append(marker);
      });
    }

    function showDetails() {
      const knot = current[selected];
      for (const input of [position, color, brightness, bias, interpolation])
        input.disabled = disabled || !knot;
      remove.disabled = disabled || !knot || current.length <= 1;
      if (!knot) return;
      position.value = Values.tidy(knot.position);
      color.value = Values.colorToHex(knot.color);
      brightness.value = Values.tidy(knot.brightness);
      bias.value = Values.tidy(knot.bias);
      if (![...interpolation.options].some((o) => Number(o.value) === knot.interpolation))
        interpolation.append(el('option', { value: knot.interpolation, textContent: 'Code ' + knot.interpolation }));
      interpolation.value = String(knot.interpolation);
    }

    function redraw() {
      draw();
      drawKnots();
      showDetails();
    }

    function positionAt(clientX) {
      const box = canvas.getBoundingClientRect();
      return Values.clamp01((clientX - box.left) / box.width);
    }

    function startDrag(event, index) {
      if (disabled) return;
      event.preventDefault();
      selected = index;
      dragging = true;
      const marker = event.currentTarget;
      marker.setPointerCapture(event.pointerId);
      marker.focus();
      showDetails();
      let moved = false;
      const move = (e) => {
        current[selected].position = Math.round(positionAt(e.clientX) * 1000) / 1000;
        moved = true;
        marker.style.left = current[selected].position * 100 + '%';
        draw();
        showDetails();
        emit(false);
      };
      const end = () => {
        marker.removeEventListener('pointermove', move);
        marker.removeEventListener('pointerup', end);
        marker.removeEventListener('pointercancel', end);
        dragging = false;
        drawKnots();
        if (moved) emit(true);
      };
      marker.addEventListener('pointermove', move);
      marker.addEventListener('pointerup', end);
      marker.addEventListener('pointercancel', end);
    }

    function deleteSelected() {
      if (disabled || selected < 0 || current.length <= 1) return;
      current.splice(selected, 1);
      selected = Math.min(selected, current.length - 1);
      redraw();
      emit(true);
    }

    canvas.addEventListener('click', (event) => {
      if (disabled) return;
      const at = Math.round(positionAt(event.clientX) * 1000) / 1000;
      const left = Values.gradientAt(current, at);
      current.push({ position: at, color: left.map(Values.clamp01), brightness: 1, bias: 0.5, interpolation: 2 });
      selected = current.length - 1;
      redraw();
      emit(true);
    });

    function editKnot(apply) {
      const knot = current[selected];
      if (!knot) return;
      apply(knot);
      draw();
      drawKnots();
      emit(true);
    }

    const numberOf = (input) => Number(input.value);
    position.addEventListener('change', () => editKnot((k) => (k.position = numberOf(position))));
    brightness.addEventListener('change', () => editKnot((k) => (k.brightness = numberOf(brightness))));
    bias.addEventListener('change', () => editKnot((k) => (k.bias = numberOf(bias))));
    interpolation.addEventListener('change', () => editKnot((k) => (k.interpolation = numberOf(interpolation))));
    color.addEventListener('input', () => editKnot((k) => (k.color = Values.hexToColor(color.value))));
    remove.addEventListener('click', deleteSelected);

    redraw();

    return {
      element,
      // The stored knots after a refresh; ignored while a knot is being dragged.
      update(knots, isDisabled) {
        const next = copyKnots(knots);
        const same = JSON.stringify(next) === JSON.stringify(current) && disabled === Boolean(isDisabled);
        disabled = Boolean(isDisabled);
        // Redrawn only when something changed, so a focused knot keeps its focus.
        if (dragging || same) return;
        current = next;
        if (selected >= current.length) selected = current.length - 1;
        if (selected < 0 && current.length > 0) selected = 0;
        redraw();
      },
    };
  }

  return { create };
})();
