// The automatic snapshots run while the Editor page is shown, and stop when it is left or the project closes.
import { useNavigationStore } from '../base/navigationStore';
import { useProjectStore } from '../model/projectStore';
import { cancelAutoSnapshot, heldProject, scheduleAutoSnapshot } from '../model/projectActions';
import { shownPage } from '../base/navigation';

/** Follows the page and the open project; answers the function that stops following. */
export function followEditorSnapshotRhythm(): () => void {
  let running = false;
  const update = () => {
    const shown = shownPage() === 'editor' && heldProject() !== null;
    if (shown === running) return;
    running = shown;
    if (shown) scheduleAutoSnapshot();
    else cancelAutoSnapshot();
  };
  const stops = [useNavigationStore.subscribe(update), useProjectStore.subscribe(update)];
  update();
  return () => {
    stops.forEach((stop) => stop());
    if (running) cancelAutoSnapshot();
  };
}
