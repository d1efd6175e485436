// Written before each probe: wraps the page bridge so a probe can make calls of its own and hear every
// application event ({name, payload}, log lines left out) while the interface keeps working.
async function openProbeBridge() {
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  while (!window.__pagoraIpc) await pause(50);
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
  return {
    seen,
    pause,
    call: (cmd, args = {}) => send('invoke', { cmd, args }),
    shell: (op, args = {}) => send('shell', { op, args }),
    emit: (event, payload = null) => post({ kind: 'emit', event, payload }),
  };
}
