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
