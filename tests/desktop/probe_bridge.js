// Written before each probe: wraps the page bridge so a probe can make calls of its own and hear every
// application event ({name, payload}, log lines left out) while the interface keeps working. A probe
// waits only for states the page or the shell reports, each within a deadline.
async function openProbeBridge() {
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  while (!window.__pagoraIpc) await pause(50);
  const bridge = window.__pagoraIpc;
  const post = (message) => window.webkit.messageHandlers.ipc.postMessage(JSON.stringify(message));
  const waiting = new Map();
  const seen = [];
  // What reached the probe's own channels ("probe-…") and its calls' answers, in arrival order.
  const arrivals = [];
  window.__pagoraIpc = {
    answer(id, ok, value) {
      const resolve = waiting.get(id);
      if (!resolve) return bridge.answer(id, ok, value);
      waiting.delete(id);
      arrivals.push({ answer: id });
      resolve({ ok, value });
    },
    channel(id, message) {
      if (String(id).startsWith('probe-')) arrivals.push({ channel: id, type: message?.type });
      else bridge.channel(id, message);
    },
    closeRequested: () => (bridge.closeRequested ? bridge.closeRequested() : false),
    event(name, payload) {
      if (!name.startsWith('log://')) seen.push({ name, payload });
      bridge.event(name, payload);
    },
  };
  let next = 1000000;
  const send = (kind, fields) => new Promise((resolve) => {
    const id = next++;
    waiting.set(id, resolve);
    post({ kind, id, ...fields });
  });
  // The first truthy answer of `test`, polled until the deadline; null when none came.
  const until = async (test, ms = 20000) => {
    for (const end = Date.now() + ms; Date.now() < end; await pause(50)) {
      const value = await test();
      if (value) return value;
    }
    return null;
  };
  // The first event of that name whose payload matches, heard already or within the deadline.
  const heard = (name, match = () => true, ms = 20000) =>
    until(() => seen.find((e) => e.name === name && match(e.payload)), ms);
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(true)));
  // Once the page shows text, its fonts have loaded, no animation that ends is still running and the
  // text stayed the same over two painted frames: the page has painted what it shows. False when that
  // state did not come within the deadline.
  const painted = async (ms = 20000) => !!(await until(async () => {
    await document.fonts.ready;
    const text = document.getElementById('root')?.innerText.trim();
    const moving = document.getAnimations().some((animation) =>
      animation.playState !== 'finished' && animation.effect?.getComputedTiming().endTime !== Infinity);
    if (!text || moving) return false;
    await frame();
    await frame();
    return document.getElementById('root')?.innerText.trim() === text;
  }, ms));
  // A screenshot of the window "main" once the page has painted; answers whether it was taken.
  const capture = async (name) => {
    const ready = await painted();
    post({ kind: 'emit', event: 'pagora-test://capture', payload: { name } });
    return ready && !!(await heard('pagora-test://captured', (shot) => shot === name));
  };
  return {
    seen,
    arrivals,
    pause,
    until,
    heard,
    painted,
    capture,
    call: (cmd, args = {}) => send('invoke', { cmd, args }),
    shell: (op, args = {}) => send('shell', { op, args }),
    emit: (event, payload = null) => post({ kind: 'emit', event, payload }),
  };
}
