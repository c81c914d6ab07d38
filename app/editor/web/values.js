// Conversions between stored values and what the panel shows: units, colours, gradient colours.
'use strict';

const Values = (() => {
  // The panel's units: stored values are fractions and radians.
  const UNITS = {
    percent: { scale: 100, suffix: '%', send: '%' },
    degrees: { scale: 180 / Math.PI, suffix: '°', send: 'deg' },
  };

  function unitOf(entry) {
    return UNITS[entry.unit] || { scale: 1, suffix: '', send: '' };
  }

  // Seven significant digits hide the float noise of a conversion (90deg is 90.00000000000001).
  function tidy(number) {
    if (!Number.isFinite(number)) return String(number);
    return String(parseFloat(number.toPrecision(7)));
  }

  function toDisplay(entry, stored) {
    return stored === null || stored === undefined ? null : stored * unitOf(entry).scale;
  }

  // What the user typed, as `set` takes it on the command line: "350%" or "90deg".
  function typedValue(entry, text) {
    const trimmed = String(text).trim();
    const unit = unitOf(entry);
    if (unit.send === '' || trimmed === '' || /[a-z%°]$/i.test(trimmed)) return trimmed;
    return trimmed + unit.send;
  }

  function clamp01(x) {
    return Math.min(1, Math.max(0, x));
  }

  // Linear values shown as they are: 0..1 to 0..255, no transfer curve.
  function colorToHex(rgb) {
    return '#' + rgb.map((c) => Math.round(clamp01(Number(c) || 0) * 255).toString(16).padStart(2, '0')).join('');
  }

  function hexToColor(hex) {
    const digits = hex.replace('#', '');
    return [0, 2, 4].map((i) => parseInt(digits.substr(i, 2), 16) / 255);
  }

  // The host's gradient blend, for drawing the bar: knots sorted by position, colour times
  // brightness, bias moving the blend's middle, per-knot interpolation (2 smooth, 5 step, else linear).
  function sortedKnots(knots) {
    return knots
      .map((knot, index) => ({ knot, index }))
      .sort((a, b) => a.knot.position - b.knot.position || a.index - b.index)
      .map((item) => item.knot);
  }

  function knotColor(knot) {
    const brightness = knot.brightness === undefined ? 1 : knot.brightness;
    return knot.color.map((c) => c * brightness);
  }

  function gradientAt(knots, x) {
    if (!knots || knots.length === 0) return [0, 0, 0];
    const sorted = sortedKnots(knots);
    x = clamp01(x);
    if (x <= sorted[0].position) return knotColor(sorted[0]);
    const last = sorted[sorted.length - 1];
    if (x >= last.position) return knotColor(last);
    for (let k = 0; k + 1 < sorted.length; ++k) {
      const a = sorted[k];
      const b = sorted[k + 1];
      if (x < a.position || x > b.position || b.position <= a.position) continue;
      let t = (x - a.position) / (b.position - a.position);
      const bias = a.bias === undefined ? 0.5 : a.bias;
      if (bias > 0 && bias < 1 && bias !== 0.5) t = Math.pow(t, Math.log(0.5) / Math.log(bias));
      const interpolation = a.interpolation === undefined ? 2 : a.interpolation;
      const s = interpolation === 2 ? t * t * (3 - 2 * t) : interpolation === 5 ? 0 : t;
      const ca = knotColor(a);
      const cb = knotColor(b);
      return ca.map((c, i) => (1 - s) * c + s * cb[i]);
    }
    return knotColor(last);
  }

  function cssColor(rgb) {
    return 'rgb(' + rgb.map((c) => Math.round(clamp01(c) * 255)).join(',') + ')';
  }

  return { unitOf, tidy, toDisplay, typedValue, colorToHex, hexToColor, gradientAt, cssColor, clamp01 };
})();
