// Steps the page can do without: run, and a failure is logged with what was skipped and goes no further.
// Anything that stores what the author did is not one of them; its failure is shown (see failureNotices).

/**
 * Waits for `step`, a step the page can do without; a failure is logged under `skipped` ("the cover
 * thumbnail") and answers `fallback`.
 */
export async function bestEffort<T, F = undefined>(skipped: string, step: Promise<T> | (() => Promise<T>), fallback?: F): Promise<T | F> {
  try {
    return await (typeof step === 'function' ? step() : step);
  } catch (error) {
    console.warn(`[best effort] Skipped ${skipped}:`, error);
    return fallback as F;
  }
}
