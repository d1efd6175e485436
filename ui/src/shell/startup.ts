// What a window does once when its frame mounts.
import { currentWindowLabel } from '../ipc';
import { cleanupOrphanWorkingDirs } from '../model/projectApi';
import { useProjectStore } from '../model/projectStore';
import { useSettingsStore } from '../model/settingsStore';
import { useUpdateStore } from '../model/updateStore';
import { useNavigationStore } from '../base/navigationStore';
import { focusWindowWithProject } from './projectQueries';

async function restoreProjectLeftOpen(): Promise<void> {
  const store = useProjectStore.getState();
  await store.loadRecentProjects();
  cleanupOrphanWorkingDirs().catch((error) => console.error('Orphan cleanup failed:', error));
  if (currentWindowLabel() !== 'main') return;
  const { recentProjects, missingProjectIds } = useProjectStore.getState();
  const entry = recentProjects.find((recent) => recent.was_open_on_quit);
  if (!entry) return;
  // Another window or tab holding the project keeps it: this one stays on the projects home.
  if (await focusWindowWithProject(entry.project_id, entry.pagora_file_path)) return;
  if (entry.pagora_file_path && missingProjectIds.includes(entry.project_id)) {
    store.setPendingMissingProject(entry);
    return;
  }
  await store.restoreProject(entry);
  useNavigationStore.getState().setPage('workspace');
}

export function startWindow(): void {
  void restoreProjectLeftOpen();
  void useSettingsStore.getState().load();
  if (currentWindowLabel() === 'main') void useUpdateStore.getState().checkForUpdates({ silent: true });
}
