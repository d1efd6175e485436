// What a window does once when its frame mounts.
import { currentWindowLabel } from '../ipc';
import { loadSettings } from '../model/settingsActions';
import { checkForUpdates } from '../model/updateStore';
import { focusWindowWithProject } from './projectQueries';
import {
  heldMissingProjectIds,
  heldRecentProjects,
  loadRecentProjects,
  restoreProject,
  setPendingMissingProject,
} from '../model/projectActions';
import { setPage, shownPage } from '../base/navigation';
import { cleanupOrphanWorkingDirs } from '../ipc/calls';

async function restoreProjectLeftOpen(): Promise<void> {
  await loadRecentProjects();
  cleanupOrphanWorkingDirs().catch((error) => console.error('Orphan cleanup failed:', error));
  if (currentWindowLabel() !== 'main') return;
  const entry = heldRecentProjects().find((recent) => recent.was_open_on_quit);
  const missing = heldMissingProjectIds();
  if (!entry) return;
  // Another window or tab holding the project keeps it: this one stays on the projects home.
  if (await focusWindowWithProject(entry.project_id, entry.pagora_file_path)) return;
  if (entry.pagora_file_path && missing.includes(entry.project_id)) {
    setPendingMissingProject(entry);
    return;
  }
  // A page chosen while the project opens (the rail shows at once) is where the author stays.
  const from = shownPage();
  if ((await restoreProject(entry)) && shownPage() === from) setPage('workspace');
}

export function startWindow(): void {
  void restoreProjectLeftOpen();
  void loadSettings();
  if (currentWindowLabel() === 'main') void checkForUpdates({ silent: true });
}
