// The project views' stores register how they are reset when the window's project changes.
import { closeReferenceWindows } from './crossWindow';

const resets = new Set<() => void>();

/** Registers a reset (the editor, workspace, timeline, story-bible and chat stores); answers its removal. */
export function registerProjectViewReset(reset: () => void): () => void {
  resets.add(reset);
  return () => resets.delete(reset);
}

/** Runs every registered reset and closes the reference windows, as the window's project changes. */
export function resetProjectViews(): void {
  for (const reset of resets) {
    try {
      reset();
    } catch (error) {
      console.error('Failed to reset a project view:', error);
    }
  }
  void closeReferenceWindows();
}
