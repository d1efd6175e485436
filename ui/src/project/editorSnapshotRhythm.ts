// The automatic snapshots run while the Editor page is shown, and stop when it is left or the project closes.
import { useNavigationStore } from '../base/navigationStore';
import { useProjectStore } from '../model/projectStore';

/** Follows the page and the open project; answers the function that stops following. */
export function followEditorSnapshotRhythm(): () => void {
  let running = false;
  const update = () => {
    const shown = useNavigationStore.getState().currentPage === 'editor' && useProjectStore.getState().activeProject !== null;
    if (shown === running) return;
    running = shown;
    if (shown) useProjectStore.getState().scheduleAutoSnapshot();
    else useProjectStore.getState().cancelAutoSnapshot();
  };
  const stops = [useNavigationStore.subscribe(update), useProjectStore.subscribe(update)];
  update();
  return () => {
    stops.forEach((stop) => stop());
    if (running) useProjectStore.getState().cancelAutoSnapshot();
  };
}
