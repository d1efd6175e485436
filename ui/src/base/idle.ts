// Work that waits for the browser's idle time, with a bound on the wait.

/** Runs `work` once the browser is idle, within `timeout` ms; answers the cancel. */
export function whenIdle(work: () => void, timeout = 100): () => void {
  if (typeof window !== 'undefined' && typeof window.requestIdleCallback === 'function') {
    const handle = window.requestIdleCallback(() => work(), { timeout });
    return () => window.cancelIdleCallback(handle);
  }
  // Without idle callbacks, a short wait still gathers the calls of a burst of keys into one.
  const handle = setTimeout(work, Math.min(timeout, 50));
  return () => clearTimeout(handle);
}

/** The longest wait for a frame in a shown page; frames may come late under load, but they come. */
const SHOWN_FRAME_AT_MOST_MS = 1000;

/**
 * Runs `work` once the next frame is painted, in a task queued from that frame behind the tasks already waiting: a
 * message rather than a timer, which WebKit runs ahead of them. A hidden page paints no frames: there it runs after
 * `hiddenAfter` ms. Answers the cancel.
 */
export function afterPaint(work: () => void, hiddenAfter: number): () => void {
  let done = false;
  let frame: number | null = null;
  const stop = () => {
    done = true;
    clearTimeout(fallback);
    if (frame !== null) cancelAnimationFrame(frame);
  };
  const once = () => {
    if (done) return;
    stop();
    work();
  };
  const hidden = typeof document === 'undefined' || document.hidden;
  const fallback = setTimeout(once, hidden ? hiddenAfter : Math.max(hiddenAfter, SHOWN_FRAME_AT_MOST_MS));
  if (typeof requestAnimationFrame === 'function') {
    frame = requestAnimationFrame(() => {
      frame = null;
      if (typeof MessageChannel !== 'function') return void setTimeout(once, 0);
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        once();
      };
      channel.port2.postMessage(null);
    });
  }
  return stop;
}
