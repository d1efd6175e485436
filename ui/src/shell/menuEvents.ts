// What this window does with the native menu's events, on its own project.
import { bestEffort } from '../base/bestEffort';
import { listen } from '../ipc';
import { executeCommand, executeWhenRegistered, registerCommand } from '../base/commands';
import { windows, type FileFilter } from '../ipc/window';
import { backupFileName, projectFileName } from '../base/fileNames';
import { getOpenedFiles, setProjectMenuEnabled } from '../model/projectApi';
import { saveSettings } from '../model/settingsActions';
import { checkForUpdates } from '../model/updateStore';
import { openNewWindow } from '../base/crossWindow';
import { focusWindowWithProject } from './projectQueries';
import { type NewProjectAction } from '../base/navigationStore';
import { resetProjectViews } from '../base/projectViews';
import { showConfirmation } from '../base/Toast';
import { closeProject, createSnapshot, exportBackup, heldProject, openProjectFromFile, runBeforeSave, saveAll, saveProjectAs } from '../model/projectActions';
import { setPage, setShowSetupWizard, setShowWalkthrough } from '../base/navigation';

export const PAGORA_FILTERS: FileFilter[] = [{ name: 'Pagora Project', extensions: ['pagora'] }];

export { backupFileName };

/** Answers false when the open project stayed open (a failure, or the sync-conflict dialog). */
async function closeActiveAndReset(): Promise<boolean> {
  if (heldProject() && !(await closeProject())) return false;
  resetProjectViews();
  return true;
}

async function openFromFile(path: string): Promise<void> {
  if (!(await closeActiveAndReset())) return;
  try {
    await openProjectFromFile(path);
    setPage('workspace');
  } catch {
    setPage('welcome');
  }
}

export async function openProjectFiles(paths: string[]): Promise<void> {
  const path = paths[0];
  if (!path) return;
  if (await focusWindowWithProject(null, path)) return;
  await openFromFile(path);
}

async function saveAs(fileName: string): Promise<string | null> {
  return windows().saveDialog({ defaultPath: fileName, filters: PAGORA_FILTERS });
}

export const savedText = (path: string) => `Saved to ${path}`;
export const backupSavedText = (path: string) => `Backup saved to ${path}`;

/** Saves the project to a file the author chose, and confirms it naming the file. */
async function saveProjectTo(path: string | null): Promise<void> {
  if (path && (await saveProjectAs(path))) showConfirmation(savedText(path));
}

const newProject = (action: NewProjectAction) => async () => {
  if (!(await closeActiveAndReset())) return;
  executeWhenRegistered('home.newProject', action);
  setPage('welcome');
};

export const MENU_HANDLERS: Record<string, (payload: unknown) => Promise<void> | void> = {
  'file-save': async () => {
    const project = heldProject();
    if (!project) return;
    if (!project.pagora_file_path) {
      await runBeforeSave();
      await saveProjectTo(await saveAs(projectFileName(project.name)));
      return;
    }
    // No snapshot when the sync-conflict dialog stopped the save.
    if (!(await saveAll())) return;
    showConfirmation(savedText(project.pagora_file_path));
    await createSnapshot('Manual save');
  },
  'file-save-as': async () => {
    const project = heldProject();
    if (!project) return;
    await runBeforeSave();
    await saveProjectTo(await saveAs(projectFileName(project.name)));
  },
  'file-export-backup': async () => {
    const project = heldProject();
    if (!project) return;
    await runBeforeSave();
    const path = await saveAs(backupFileName(project.name));
    if (path && (await exportBackup(path))) showConfirmation(backupSavedText(path));
  },
  'file-open': async () => {
    const path = await windows().openDialog({ filters: PAGORA_FILTERS });
    if (!path) return;
    if (await focusWindowWithProject(null, path)) return;
    await openFromFile(path);
  },
  'file-new-workspace': newProject('new-workspace'),
  'file-new-from-template': newProject('new-from-template'),
  'file-new-from-ai-chat': newProject('new-from-ai-chat'),
  'file-create-snapshot': () => {
    if (heldProject()) executeCommand('project.createSnapshot');
  },
  'file-version-history': () => {
    if (heldProject()) setPage('history');
  },
  'export-dialog': () => void executeCommand('export.openDialog'),
  'file-new-window': () => openNewWindow(),
  'check-for-updates': () => checkForUpdates({ silent: false }),
  'help-setup-wizard': () => setShowSetupWizard(true),
  'help-replay-walkthrough': () => setShowWalkthrough(true),
  'file-opened-external': (payload) => openProjectFiles(Array.isArray(payload) ? (payload as string[]) : []),
  'help-reset-onboarding': async () => {
    try {
      await saveSettings({ setup_completed: false, walkthrough_completed: false });
    } catch {
      // The store has logged it; the wizard still shows.
    }
    setShowSetupWizard(true);
  },
};

export function syncProjectMenu(): void {
  void bestEffort("the project menu's state", setProjectMenuEnabled(heldProject() !== null));
}

/** Registers the menu's items as commands run by the menu's events; answers the function that drops them all. */
export function startMenuListeners(): () => void {
  void bestEffort('the project files handed over at start', getOpenedFiles()).then((paths) => {
    if (Array.isArray(paths) && paths.length > 0) void openProjectFiles(paths);
  });
  const stops = Object.entries(MENU_HANDLERS).flatMap(([event, handler]) => [
    registerCommand(event, handler),
    listen(event, (payload) => {
      Promise.resolve(executeCommand(event, payload)).catch((error) => console.error(`Menu action ${event} failed:`, error));
    }),
  ]);
  syncProjectMenu();
  stops.push(windows().onWindowFocus(syncProjectMenu));
  return () => stops.forEach((stop) => stop());
}
