// A band mask's centre picked on the 360° view: a mask editor arms a pick, the next click on the view
// takes the direction under the pointer through the view's camera and hands back the point the mask
// sees there, so the band's centre line passes through what was clicked. Esc or pressing the button
// again cancels.
'use strict';

const BandPick = (() => {
  let views = null; // {showView, sphere} of the preview area
  let hint = null;
  let frame = null;
  let armed = null; // {button, keyPath, onPick}

  // The direction under a client point of the view, as the view draws it: pixel (x, y) of a W × H
  // canvas looks along forward + sx · right + sy · up (SphereRenderers' rays).
  function directionAt(clientX, clientY) {
    const { canvas, camera } = views.sphere;
    const box = canvas.getBoundingClientRect();
    const fx = (clientX - box.left) / box.width;
    const fy = (clientY - box.top) / box.height;
    const width = canvas.width || box.width;
    const height = canvas.height || box.height;
    const [hx, hy] = SphereRenderers.halfExtents(camera.fieldOfView, width, height);
    const sx = (2 * fx - 1) * hx;
    const sy = (1 - 2 * fy) * hy;
    const { forward, right, up } = SkyFrame.cameraAxes(camera.azimuth, camera.elevation);
    return [0, 1, 2].map((i) => forward[i] + sx * right[i] + sy * up[i]);
  }

  // The point a mask at `maskPath` (`layers.1.mask`, `layers.1.mask.layers.0.mask`) receives for the
  // texture point (u, v): each enclosing layer's `rotate` moves it as the renderer does, a turn about
  // the vertical axis in sky space, a turn about the texture origin on the flat texture.
  async function maskPointOf(maskPath, point) {
    const parts = maskPath.split('.');
    let { u, v } = point;
    for (let i = 0; i + 2 < parts.length && parts[i] === 'layers'; i += 3) {
      const scene = parts.slice(0, i).join('.');
      const lead = scene ? scene + '.' : '';
      const entries = await Api.panel(scene || undefined);
      const valueOf = (key) => (entries.find((e) => e.key === lead + key) || {}).value;
      const rotate = Number(valueOf(`layers.${parts[i + 1]}.rotate`)) || 0;
      if (rotate === 0) continue;
      if (valueOf('sky_sphere')) {
        u -= rotate / (2 * Math.PI);
        u -= Math.floor(u);
      } else {
        const c = Math.cos(rotate);
        const s = Math.sin(rotate);
        [u, v] = [c * u + s * v, c * v - s * u];
      }
    }
    return [u, v];
  }

  function setArmed(next) {
    if (armed) armed.button.setAttribute('aria-pressed', 'false');
    armed = next;
    if (armed) armed.button.setAttribute('aria-pressed', 'true');
    frame.classList.toggle('picking', Boolean(armed));
    hint.hidden = !armed;
  }

  // button: the control that armed it; maskPath: the mask's key path; onPick([u, v]) sends the centre.
  // Pressing the armed button again cancels.
  function toggle(button, maskPath, onPick) {
    if (!views) return;
    if (armed && armed.button === button) return setArmed(null);
    views.showView('sphere');
    setArmed({ button, maskPath, onPick });
  }

  async function pick(event) {
    const { button, maskPath, onPick } = armed;
    setArmed(null);
    const [x, y, z] = directionAt(event.clientX, event.clientY);
    const point = SkyFrame.texturePointOf(x, y, z);
    let center;
    try {
      center = await maskPointOf(maskPath, point);
    } catch (err) {
      button.dispatchEvent(new CustomEvent('mask-error', { bubbles: true, detail: err.message }));
      return;
    }
    onPick(center.map((c) => Math.round(c * 1e6) / 1e6));
  }

  function attach(previewViews) {
    views = previewViews;
    hint = document.getElementById('pick-hint');
    frame = document.querySelector('.sphere-frame');
    // Armed, a press on the view picks instead of starting a turn.
    frame.addEventListener('pointerdown', (event) => {
      if (!armed) return;
      event.stopPropagation();
      event.preventDefault();
    }, true);
    frame.addEventListener('click', (event) => {
      if (!armed) return;
      event.stopPropagation();
      // A panel rebuilt since (a layer moved, the mask's kind changed) may have given the key path
      // to another mask: the pick is dropped rather than sent there.
      if (!armed.button.isConnected) setArmed(null);
      else pick(event);
    }, true);
    document.addEventListener('keydown', (event) => {
      if (armed && event.key === 'Escape') {
        event.preventDefault();
        setArmed(null);
      }
    });
  }

  return { attach, toggle, directionAt };
})();
