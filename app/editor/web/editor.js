// The editor page: wires the panel, its edits, the preview, saving, undo, the keys, the log and render to
// file to the API.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const POLL_MS = 1000;

  const state = { version: -1, dirty: false, changedOnDisk: false, panel: [] };

  function status(text, kind) {
    const box = $('status');
    box.textContent = text || '';
    box.className = 'status' + (kind ? ' ' + kind : '');
  }

  // ---- Panel and edits ----------------------------------------------------------------------

  // A refused value shows set's message under its control, which goes back to the stored value. An
  // entry of a nested Nightdust's panel names that panel (its ids are its own instance's).
  const edits = new EditQueue.EditQueue({
    answered(entry, answer) {
      const warnings = answer.warnings || [];
      (entry.panel || panel).message(entry.id, warnings.join('\n'), warnings.length ? 'warning' : '');
      noteVersion(answer.version);
    },
    async refused(entry, err) {
      (entry.panel || panel).message(entry.id, err.message, 'error');
      if (entry.panel) await entry.panel.reload(entry.id);
      else await refreshPanel(entry.id);
    },
    failed: (err) => status(err.message, 'error'),
    // Not awaited: the next edit goes at once, and the panel waits for the change's first image.
    caughtUp: () => {
      refreshPanelAfterPreview();
    },
    idle: () => refreshState(),
  });

  async function refreshPanel(revertId) {
    const addedBefore = edits.added;
    let entries;
    try {
      entries = await Api.panel();
    } catch (err) {
      status('Panel: ' + err.message, 'error');
      return;
    }
    // An edit made while the panel was on its way is not in it: showing it would flick the control
    // back for a moment. The refresh after that edit shows it.
    if (edits.added !== addedBefore && revertId === undefined) return;
    state.panel = entries;
    panel.show(state.panel);
    if (revertId !== undefined) {
      const entry = state.panel.find((e) => e.id === revertId);
      if (entry) panel.revert(entry);
    }
  }

  // After a change: the panel's refresh would take the server's and the page's time from the change's
  // first image, so it comes once that is shown.
  async function refreshPanelAfterPreview() {
    await preview.afterFirstStep();
    await refreshPanel();
  }

  async function press(entry) {
    try {
      const answer = await Api.press(entry.button);
      noteVersion(answer.version);
      if (entry.button === 'about') {
        $('about-text').textContent = answer.message;
        $('about-dialog').showModal();
      }
    } catch (err) {
      status(entry.label + ': ' + err.message, 'error');
    }
    await refreshPanelAfterPreview();
    refreshState();
  }

  async function changeLayer(change, label) {
    try {
      noteVersion((await Api.layer(change)).version);
    } catch (err) {
      status(label + ': ' + err.message, 'error');
    }
    await refreshPanelAfterPreview();
    refreshState();
  }

  function noteVersion(version) {
    if (typeof version === 'number' && version !== state.version) {
      state.version = version;
      preview.request();
    }
  }

  const panel = new Panel.AttributePanel($('panel'), {
    set: (entry, value, final) => edits.add(entry, value, final),
    press,
    layer: changeLayer,
    listFiles: () => Api.files(),
    // Inserted after the last layer.
    presetPicker: () =>
      LayerPresets.picker((name) =>
        changeLayer({ action: 'insert', index: panel.layerGroups.count, preset: name }, 'Insert preset ' + name),
      ),
  });
  $('panel').addEventListener('mask-error', (event) => {
    const row = event.target.closest('.row');
    if (row) panel.message(Number(row.dataset.id), event.detail, 'error');
  });

  const preview = new Preview.LivePreview({
    image: $('preview'),
    frame: $('preview-frame'),
    busy: $('preview-busy'),
    timeText: $('render-time'),
    zoomText: $('zoom-state'),
    onError: (text) => status(text, 'error'),
  });

  BandPick.attach(PreviewViews.attach());

  // ---- Document state: unsaved marker, undo and redo, changes made elsewhere -------------------

  async function refreshState() {
    let answer;
    try {
      answer = await Api.state();
    } catch (err) {
      status(err.message, 'error');
      return;
    }
    $('scene-name').textContent = answer.scene + (answer.exists ? '' : ' (new)');
    document.title = (answer.dirty ? '● ' : '') + answer.scene + ' — Nightdust';
    state.dirty = answer.dirty;
    $('unsaved').hidden = !answer.dirty;
    $('undo').disabled = !answer.can_undo;
    $('redo').disabled = !answer.can_redo;
    state.changedOnDisk = answer.changed_on_disk;
    $('disk-banner').hidden = !answer.changed_on_disk;
    // A change this page did not make (another page, a script on the API): show it.
    if (answer.version !== state.version && !edits.sending) {
      state.version = answer.version;
      await refreshPanel();
      preview.request();
    }
  }

  async function save(force) {
    try {
      await Api.save(force);
      status('Saved');
    } catch (err) {
      if (err.status === 409) {
        $('disk-message').textContent = err.message + ' — reload it, or overwrite it with this document?';
        $('disk-banner').hidden = false;
        status('Not saved: the file changed on disk', 'error');
        return;
      }
      status('Save: ' + err.message, 'error');
    }
    refreshState();
  }

  async function history(step) {
    try {
      const answer = await (step === 'undo' ? Api.undo() : Api.redo());
      noteVersion(answer.version);
      status('');
    } catch (err) {
      status(err.status === 409 ? `Nothing to ${step}` : err.message, err.status === 409 ? '' : 'error');
    }
    await refreshPanelAfterPreview();
    refreshState();
  }

  async function reloadFromDisk() {
    try {
      const answer = await Api.reload();
      noteVersion(answer.version);
      status('Reloaded from disk');
    } catch (err) {
      status('Reload: ' + err.message, 'error');
    }
    await refreshPanelAfterPreview();
    refreshState();
  }

  $('save').addEventListener('click', () => save(false));
  $('undo').addEventListener('click', () => history('undo'));
  $('redo').addEventListener('click', () => history('redo'));
  $('disk-reload').addEventListener('click', () => {
    if (!state.dirty || confirm('Discard the unsaved changes and read the file again?')) reloadFromDisk();
  });
  $('disk-overwrite').addEventListener('click', () => save(true));

  // Text being typed keeps the browser's own undo; elsewhere the keys undo the document.
  function editingText(target) {
    return target && (target.tagName === 'TEXTAREA' || (target.tagName === 'INPUT' && target.type === 'text'));
  }

  document.addEventListener('keydown', (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
    const key = event.key.toLowerCase();
    if (key === 's') {
      event.preventDefault();
      save(false);
    } else if (key === 'z' && !editingText(event.target)) {
      event.preventDefault();
      history(event.shiftKey ? 'redo' : 'undo');
    } else if (key === 'y' && !editingText(event.target)) {
      event.preventDefault();
      history('redo');
    }
  });

  window.addEventListener('beforeunload', (event) => {
    if (!state.dirty) return;
    event.preventDefault();
    event.returnValue = '';
  });

  // ---- Log -------------------------------------------------------------------------------------

  // Every render ends with the module's line; a line repeated straight after itself is shown once with
  // its count, so that previews do not bury what else was said.
  let logNext = 0;
  const LOG_LINES = 500;
  const logEntries = []; // {text, count}
  const logText = (entry) => (entry.count > 1 ? `${entry.text}  (×${entry.count})` : entry.text);
  async function pollLog() {
    try {
      const answer = await Api.log(logNext);
      logNext = answer.next;
      if (answer.lines.length) {
        for (const line of answer.lines) {
          const last = logEntries[logEntries.length - 1];
          if (last && last.text === line) last.count += 1;
          else logEntries.push({ text: line, count: 1 });
        }
        logEntries.splice(0, Math.max(0, logEntries.length - LOG_LINES));
        const pane = $('log');
        const atBottom = pane.scrollTop + pane.clientHeight >= pane.scrollHeight - 4;
        pane.textContent = logEntries.map(logText).join('\n');
        if (atBottom) pane.scrollTop = pane.scrollHeight;
      }
    } catch (_) {
      // The state poll reports an unreachable editor.
    }
  }

  // ---- Render to file --------------------------------------------------------------------------

  RenderForm.attach();

  // ---- Start -----------------------------------------------------------------------------------

  async function start() {
    try {
      MaskEditor.setSchema(await Api.maskSchema());
    } catch (err) {
      status('Mask kinds: ' + err.message, 'error');
    }
    await refreshState();
    if (state.panel.length === 0) await refreshPanel();
    preview.request();
    pollLog();
    setInterval(() => {
      if (!edits.sending) refreshState();
      pollLog();
    }, POLL_MS);
    document.body.dataset.ready = 'true';
  }

  start();
})();
