// Runs inside the desktop window "main" for bench/editor_open_desktop_bench.py: clicks the rail's Editor
// button and times it to the opening chapter's prose and to the last scene file read, then, through the
// same bridge, one read round trip and every scene file read one after another; reports and quits.
(async function () {
  const { until, call, emit } = await openProbeBridge();
  const result = {};
  try {
    const button = await until(() => document.querySelector('nav button[aria-label="Editor"]'), 60000);
    const started = performance.now();
    for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup']) {
      button.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, button: 0 }));
    }
    button.click();
    const shown = () => [...document.querySelectorAll('.editor__prose p')].some((p) => p.textContent === 'Scene 0 begins here.');
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(true)));
    for (;;) {
      if (shown()) break;
      await frame();
    }
    result.prose = performance.now() - started;
    result.progress = !!document.querySelector('.editor-status-bar__loading');
    await until(() => !document.querySelector('.editor-status-bar__loading'), 600000);
    result.whole = performance.now() - started;
    const one = [];
    for (let index = 0; index < 50; index += 1) {
      const at = performance.now();
      await call('read_manuscript', { projectId: PROJECT_ID, manuscriptPath: PATHS[index % PATHS.length] });
      one.push(performance.now() - at);
    }
    result.one = one.sort((a, b) => a - b)[25];
    const at = performance.now();
    for (const path of PATHS) await call('read_manuscript', { projectId: PROJECT_ID, manuscriptPath: path });
    result.sequential = performance.now() - at;
  } catch (error) {
    result.error = String(error);
  }
  emit('pagora-test://result', result);
  emit('pagora-test://quit');
})();
