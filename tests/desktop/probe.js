// Runs inside the window "main" when the desktop is started with $PAGORA_TEST_DUMP: drives the page
// bridge as the interface does and reports what it saw as application events, which the shell records.
(async function () {
  while (!window.__pagoraIpc) await new Promise((resolve) => setTimeout(resolve, 50));
  const bridge = window.__pagoraIpc;
  const post = (message) => window.webkit.messageHandlers.ipc.postMessage(JSON.stringify(message));
  const waiting = new Map();
  const seen = [];
  window.__pagoraIpc = {
    answer(id, ok, value) {
      const resolve = waiting.get(id);
      if (!resolve) return bridge.answer(id, ok, value);
      waiting.delete(id);
      resolve({ ok, value });
    },
    channel: (id, message) => bridge.channel(id, message),
    event(name, payload) {
      if (!name.startsWith('log://')) seen.push(name);
      bridge.event(name, payload);
    },
  };
  let next = 1000000;
  const send = (kind, fields) => new Promise((resolve) => {
    const id = next++;
    waiting.set(id, resolve);
    post({ kind, id, ...fields });
  });
  const call = (cmd, args = {}) => send('invoke', { cmd, args });
  const shell = (op, args = {}) => send('shell', { op, args });
  const emit = (event, payload = null) => post({ kind: 'emit', event, payload });
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  const result = {};
  result.storedBefore = localStorage.getItem('pagora-e2e-run');
  localStorage.setItem('pagora-e2e-run', String(Number(result.storedBefore ?? '0') + 1));
  result.openedFirst = await call('get_opened_files');
  result.openedSecond = await call('get_opened_files');
  result.systemInfo = await call('get_system_info');
  result.unknown = await call('no_such_command');
  result.confirm = await shell('dialog_confirm', { message: 'Proceed?' });
  result.save = await shell('dialog_save', { defaultPath: 'Novel.pagora' });
  result.pageConfirm = window.confirm('Really?');
  result.badUrl = await shell('open_url', { url: 'file:///etc/passwd' });
  await shell('window_create', { label: 'second', title: 'Second' });
  result.labels = await shell('window_labels');
  await shell('window_close', { label: 'second' });
  location.href = 'https://example.invalid/';
  await pause(300);
  result.stillHere = location.href;
  emit('pagora-test://menu', 'file-save');  // greyed out: nothing happens
  emit('pagora-test://menu', 'about');
  emit('pagora-test://menu', 'help-replay-walkthrough');
  await pause(300);
  const loadImage = (src) => new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve(image.naturalWidth);
    image.onerror = () => resolve('refused');
    image.src = src;
  });
  result.imageInside = await loadImage(`pagora://asset/${encodeURIComponent(`${DATA_DIR}/projects/p/cover.png`)}`);
  result.imageOutside = await loadImage(`pagora://asset/${encodeURIComponent(OUTSIDE_IMAGE)}`);
  result.events = seen.filter((name) => !name.startsWith('pagora-test://'));
  emit('pagora-test://result', result);
  emit('pagora-test://capture', { name: 'before' });
  await pause(1500);
  result.enable = await call('set_project_menu_enabled', { enabled: true });
  seen.length = 0;
  emit('pagora-test://menu', 'file-save');
  await pause(300);
  emit('pagora-test://result', { enable: result.enable, eventsEnabled: seen.filter((name) => !name.startsWith('pagora')) });
  emit('pagora-test://capture', { name: 'after' });
  await pause(1500);
  emit('pagora-test://quit');
})();
