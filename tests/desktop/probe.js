// Runs inside the window "main" when the desktop is started with $PAGORA_TEST_DUMP: drives the page
// bridge as the interface does and reports what it saw as application events, which the shell records.
(async function () {
  const { seen, arrivals, until, heard, capture, call, shell, emit } = await openProbeBridge();

  const result = {};
  result.storedBefore = localStorage.getItem('pagora-e2e-run');
  localStorage.setItem('pagora-e2e-run', String(Number(result.storedBefore ?? '0') + 1));
  result.openedFirst = await call('get_opened_files');
  result.openedSecond = await call('get_opened_files');
  result.systemInfo = await call('get_system_info');
  result.unknown = await call('no_such_command');
  // An answer reaches the page as the shell wrote it, whatever its text holds.
  const awkward = 'it\'s "q" \\ \\\' \u2028 \u2029 \n\r\t \u0001 \u{1F600} \u00e9 </script> ${x} `t` \\';
  const settings = (await call('get_settings')).value;
  await call('update_settings', { settings: { ...settings, generation_model: awkward } });
  result.awkward = { sent: awkward, answer: await call('get_settings') };
  // A call's channel messages reach the page before its answer.
  arrivals.length = 0;
  const extraction = await call('extract_entities', { chapters: [], onEvent: '__CHANNEL__:probe-1' });
  result.channelOrder = { answered: extraction.ok, arrivals: arrivals.map((a) => a.type ?? 'answer') };
  result.confirm = await shell('dialog_confirm', { message: 'Proceed?' });
  result.save = await shell('dialog_save', { defaultPath: 'Novel.pagora' });
  result.pageConfirm = window.confirm('Really?');
  result.badUrl = await shell('open_url', { url: 'file:///etc/passwd' });
  await shell('window_create', { label: 'second', title: 'Second' });
  result.labels = await shell('window_labels');
  await shell('window_close', { label: 'second' });
  location.href = 'https://example.invalid/';
  await heard('pagora-test://navigation-refused', (address) => address.startsWith('https://example.invalid'));
  result.stillHere = location.href;
  emit('pagora-test://menu', 'file-save');  // greyed out: nothing happens
  emit('pagora-test://menu', 'about');
  emit('pagora-test://menu', 'help-replay-walkthrough');
  // Menu clicks are handled in order: once the last one's event is here, the others' would be too.
  await heard('help-replay-walkthrough');
  const loadImage = (src) => new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve(image.naturalWidth);
    image.onerror = () => resolve('refused');
    image.src = src;
  });
  result.imageInside = await loadImage(`pagora://asset/${encodeURIComponent(`${DATA_DIR}/projects/p/cover.png`)}`);
  result.imageOutside = await loadImage(`pagora://asset/${encodeURIComponent(OUTSIDE_IMAGE)}`);
  result.events = seen.map((e) => e.name).filter((name) => !name.startsWith('pagora-test://'));
  // The Edit menu's shortcuts, pressed in the window, reach the page: the menu only shows them.
  const field = document.body.appendChild(document.createElement('textarea'));
  field.focus();
  const keys = [];
  const hear = (event) => {
    if (!event.ctrlKey) return;
    keys.push(`${event.shiftKey ? 'shift+' : ''}${event.key.toLowerCase()}`);
    event.preventDefault();
  };
  window.addEventListener('keydown', hear, true);
  const shortcuts = ['<Primary>z', '<Primary><Shift>z', '<Primary>x', '<Primary>c', '<Primary>v', '<Primary>a'];
  for (const shortcut of shortcuts) emit('pagora-test://key', shortcut);
  await until(() => keys.length >= shortcuts.length);
  window.removeEventListener('keydown', hear, true);
  field.remove();
  result.pageKeys = keys;
  emit('pagora-test://result', result);
  const paintedBefore = await capture('before');
  result.enable = await call('set_project_menu_enabled', { enabled: true });
  seen.length = 0;
  emit('pagora-test://menu', 'file-save');
  await heard('file-save');
  emit('pagora-test://result', { paintedBefore, enable: result.enable, eventsEnabled: seen.map((e) => e.name).filter((name) => !name.startsWith('pagora')) });
  await capture('after');
  emit('pagora-test://quit');
})();
