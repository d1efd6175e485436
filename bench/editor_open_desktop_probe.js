// Runs inside the desktop window "main" for bench/editor_open_desktop_bench.py: once the restored project's Workspace
// shows a scene card, clicks the rail's Editor button and times it to the frame that paints the opening chapter's
// prose, to the manuscript area's "ready" class (polled) and to the last scene file read; then, through the same
// bridge, one read round trip, the outline and the opening chapter's files six at a time, and every scene file six at
// a time; reports and quits.
(async function () {
  const { until, call, emit } = await openProbeBridge();
  const result = {};
  const inFlight = async (paths) => {
    let next = 0;
    const lane = async () => {
      while (next < paths.length) await call('read_manuscript', { projectId: PROJECT_ID, manuscriptPath: paths[next++] });
    };
    await Promise.all(Array.from({ length: Math.min(6, paths.length) }, lane));
  };
  try {
    await until(() => document.querySelector('.scene-card'), 120000);
    const button = await until(() => document.querySelector('nav button[aria-label="Editor"]'), 60000);
    const shown = () => document.querySelector('.editor__prose p')?.textContent === 'Scene 0 begins here.';
    const painted = new Promise((resolve) => {
      new MutationObserver((_records, observer) => {
        if (!shown()) return;
        observer.disconnect();
        // After the frame's own work: its paint has been issued once a task queued from its animation frame runs.
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => resolve(performance.now());
          channel.port2.postMessage(null);
        });
      }).observe(document.documentElement, { childList: true, subtree: true, characterData: true });
    });
    const started = performance.now();
    for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup']) {
      button.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, button: 0 }));
    }
    button.click();
    result.prose = (await painted) - started;
    await until(() => document.querySelector('.editor__manuscript--ready .editor__prose'), 60000);
    result.ready = performance.now() - started;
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
    let at = performance.now();
    await call('get_workspace_data', { projectId: PROJECT_ID });
    await inFlight(CHAPTER_PATHS);
    result.chapter = performance.now() - at;
    at = performance.now();
    await inFlight(PATHS);
    result.book = performance.now() - at;
  } catch (error) {
    result.error = String(error);
  }
  emit('pagora-test://result', result);
  emit('pagora-test://quit');
})();
