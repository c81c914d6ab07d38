// The editor's HTTP API: every call carries the session token the page was opened with.
'use strict';

const Api = (() => {
  const token = new URLSearchParams(location.search).get('token') || '';

  class ApiError extends Error {
    constructor(status, message) {
      super(message);
      this.status = status;
    }
  }

  async function request(method, path, body) {
    const init = { method, headers: { 'X-Nightdust-Token': token }, cache: 'no-store' };
    if (body !== undefined) {
      init.headers['Content-Type'] = 'application/json';
      init.body = JSON.stringify(body);
    }
    let response;
    try {
      response = await fetch(path, init);
    } catch (err) {
      throw new ApiError(0, 'the editor is not reachable (' + err.message + ')');
    }
    return response;
  }

  async function errorOf(response) {
    let message = response.status + ' ' + response.statusText;
    try {
      const answer = await response.json();
      if (answer && typeof answer.error === 'string') message = answer.error;
    } catch (_) {
      // Not JSON: keep the status line.
    }
    return new ApiError(response.status, message);
  }

  async function json(method, path, body) {
    const response = await request(method, path, body);
    if (!response.ok) throw await errorOf(response);
    return response.json();
  }

  async function image(path) {
    const response = await request('GET', path);
    if (!response.ok) throw await errorOf(response);
    return {
      blob: await response.blob(),
      milliseconds: Number(response.headers.get('X-Render-Milliseconds')),
      version: Number(response.headers.get('X-Document-Version')),
    };
  }

  return {
    ApiError,
    // mask: the key path of a nested Nightdust mask, for its own panel.
    panel: (mask) => json('GET', mask ? '/api/panel?mask=' + encodeURIComponent(mask) : '/api/panel'),
    maskSchema: () => json('GET', '/api/mask-schema'),
    presets: () => json('GET', '/api/presets'),
    layerPresets: () => json('GET', '/api/presets/layers'),
    state: () => json('GET', '/api/state'),
    // final: false while a gesture goes on; its values up to the final one are one undo step.
    set: (key, value, final) => json('POST', '/api/set', { key, value, final }),
    press: (button) => json('POST', '/api/press', { button }),
    // change: {action: 'move', from, to}, or {action: 'duplicate' | 'remove' | 'insert', index}; an
    // insert may take {preset: name}.
    layer: (change) => json('POST', '/api/layer', change),
    undo: () => json('POST', '/api/undo', {}),
    redo: () => json('POST', '/api/redo', {}),
    save: (force) => json('POST', '/api/save', force ? { force: true } : {}),
    reload: () => json('POST', '/api/reload', {}),
    log: (since) => json('GET', '/api/log?since=' + since),
    files: () => json('GET', '/api/files'),
    startRender: (job) => json('POST', '/api/render', job),
    renderState: () => json('GET', '/api/render'),
    cancelRender: () => json('POST', '/api/render/cancel', {}),
    // The PNG with its render time and the document version it shows. first: the first image after a
    // change, which a further change does not cancel.
    preview(width, height, samples, first) {
      return image(`/api/preview.png?width=${width}&height=${height}&samples=${samples}` + (first ? '&first=1' : ''));
    },
    // What a camera ({azimuth, elevation, fieldOfView}, degrees) at the sphere's centre sees, the same way.
    view(camera, width, height, samples) {
      return image(`/api/view.png?yaw=${camera.azimuth}&pitch=${camera.elevation}&fov=${camera.fieldOfView}` +
        `&width=${width}&height=${height}&samples=${samples}`);
    },
  };
})();
