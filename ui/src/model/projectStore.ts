// The window's open project, the recent-projects list, the saving rhythm and the snapshots.
// Its actions share the one open project: opening, saving, the archive's rhythm and the snapshots.
import { create } from 'zustand';
import { bestEffort } from '../base/bestEffort';
import { listen } from '../ipc';
import { windows } from '../ipc/window';
import { flushPendingSaves } from '../base/pendingSaves';
import { projectErrorText } from './projectErrorText';
import type { ProjectInfo, RecentProject } from './projectTypes';
import {
  checkSyncConflict,
  clearProjectFilePath,
  closeProject,
  commitAllChanges,
  createProject,
  deleteProject,
  exportBackup,
  getMissingProjectIds,
  getRecentProjects,
  markProjectOpen,
  openProject,
  reloadFromArchive,
  removeRecentProject,
  renameProject,
  saveProject,
  saveProjectAs,
  setProjectMenuEnabled,
} from '../ipc/calls';

/** Delay of the archive save after the last scene save, cover or image change. */
export const ARCHIVE_SAVE_DELAY_MS = 60_000;
/** Rhythm of the automatic snapshots while the Editor is shown. */
export const AUTO_SNAPSHOT_INTERVAL_MS = 600_000;

/** What the project store holds and does. */
export interface ProjectState {
  activeProject: ProjectInfo | null;
  recentProjects: RecentProject[];
  missingProjectIds: string[];
  pendingMissingProject: RecentProject | null;
  isLoading: boolean;
  error: string | null;
  /** True while the sync-conflict dialog is shown. */
  syncConflict: boolean;
  /** Where opening moved a working directory whose edits were newer than the project file. */
  keptAside: string | null;
  /** Registered by the Editor: writes unsaved scene text first. */
  _beforeSaveHook: (() => Promise<void>) | null;

  loadRecentProjects(): Promise<void>;
  createProject(name: string): Promise<ProjectInfo>;
  /** Creates a project with `make` (a template's or another creating command) and opens it. */
  createProjectWith(make: () => Promise<ProjectInfo>): Promise<ProjectInfo>;
  openProjectFromFile(filePath: string): Promise<ProjectInfo>;
  /**
   * Opens a recent project from its working folder. Answers false when that project was already open or being
   * opened (a click during the restore at start): the caller then leaves the page where the author is.
   */
  restoreProject(entry: RecentProject): Promise<boolean>;
  openMissingProject(entry: RecentProject): Promise<void>;
  /** Answers true when the project was closed (or none was open). */
  closeProject(): Promise<boolean>;
  /**
   * Before the window closes or the program ends, once the pending saves are written: packs the project
   * file (unless it was written elsewhere since), then takes the closing snapshot. Rejects when packing fails.
   */
  packForClosing(): Promise<void>;
  renameProject(newName: string): Promise<void>;
  removeRecent(projectId: string): Promise<void>;
  deleteProject(projectId: string): Promise<void>;

  registerBeforeSave(hook: (() => Promise<void>) | null): void;
  runBeforeSave(): Promise<void>;
  scheduleArchiveSave(): void;
  cancelArchiveSave(): void;
  /** Answers true when the project file was written. */
  saveAll(): Promise<boolean>;
  /** Both answer whether the file was written; a failure is the store's error. */
  saveProjectAs(filePath: string): Promise<boolean>;
  exportBackup(outputPath: string): Promise<boolean>;
  reloadFromArchive(): Promise<void>;
  overwriteWithMine(): Promise<void>;
  dismissSyncConflict(): void;

  /** Failures go to the console only; answers whether the snapshot call succeeded. */
  createSnapshot(message: string): Promise<boolean>;
  scheduleAutoSnapshot(): void;
  cancelAutoSnapshot(): void;

  setPendingMissingProject(entry: RecentProject | null): void;
  setError(text: string | null): void;
  clearError(): void;
  setKeptAside(path: string | null): void;
}

/** The notice after opening moved newer edits aside. */
export function keptAsideText(path: string): string {
  return `This project's folder held edits newer than its project file. They were kept at ${path}; the project opened from its file.`;
}

const enableMenu = (enabled: boolean) => bestEffort("the project menu's state", setProjectMenuEnabled({ enabled }));

// One timer of each kind for the whole window.
let archiveTimer: ReturnType<typeof setTimeout> | null = null;
let autoSnapshotTimer: ReturnType<typeof setTimeout> | null = null;
// Counts cancellations, so a snapshot that was running when the Editor was left does not restart the rhythm.
let autoSnapshotGeneration = 0;
/** The restore of a recent project in flight, awaited by a second call for the same project. */
let restoring: Promise<void> = Promise.resolve();

function projectFromRecent(entry: RecentProject, fileless = false): ProjectInfo {
  return {
    project_id: entry.project_id,
    name: entry.name,
    working_directory: entry.working_directory,
    pagora_file_path: fileless ? null : entry.pagora_file_path,
    schema_version: 1,
    app_version: '',
    created: entry.last_opened,
    last_modified: entry.last_opened,
  };
}

/** The open project, the recent ones and the saving of the project file. */
export const useProjectStore = create<ProjectState>()((set, get) => {
  /** Whether the project file was written elsewhere; true opens the dialog. A failed check throws. */
  const fileIsNewer = async (project: ProjectInfo): Promise<boolean> => {
    if (!project.pagora_file_path) return false;
    if (!(await checkSyncConflict({ projectId: project.project_id }))) return false;
    set({ syncConflict: true });
    return true;
  };

  /** Runs an operation whose failure the frame shows as the store's error. */
  const showingFailure = async (run: () => Promise<unknown>): Promise<boolean> => {
    try {
      await run();
      return true;
    } catch (error) {
      set({ error: projectErrorText(error) });
      return false;
    }
  };

  const opened = async (project: ProjectInfo): Promise<ProjectInfo> => {
    set({ activeProject: project, isLoading: false });
    await enableMenu(true);
    await get().loadRecentProjects();
    return project;
  };

  return {
    activeProject: null,
    recentProjects: [],
    missingProjectIds: [],
    pendingMissingProject: null,
    isLoading: false,
    error: null,
    syncConflict: false,
    keptAside: null,
    _beforeSaveHook: null,

    async loadRecentProjects() {
      try {
        const [recentProjects, missingProjectIds] = await Promise.all([getRecentProjects(), getMissingProjectIds()]);
        set({ recentProjects, missingProjectIds });
      } catch (error) {
        set({ error: projectErrorText(error) });
      }
    },

    async createProject(name) {
      return get().createProjectWith(() => createProject({ name }));
    },

    async createProjectWith(make) {
      set({ isLoading: true, error: null });
      try {
        return await opened(await make());
      } catch (error) {
        set({ isLoading: false, error: projectErrorText(error) });
        throw error;
      }
    },

    async openProjectFromFile(filePath) {
      set({ isLoading: true, error: null, keptAside: null });
      try {
        const project = await openProject({ filePath });
        return await opened(project);
      } catch (error) {
        set({ isLoading: false, error: projectErrorText(error) });
        throw error;
      }
    },

    async restoreProject(entry) {
      if (get().activeProject?.project_id === entry.project_id) {
        await restoring;
        return false;
      }
      set({ activeProject: projectFromRecent(entry) });
      restoring = (async () => {
        await enableMenu(true);
        try {
          await markProjectOpen({ projectId: entry.project_id });
        } catch (error) {
          console.error('Failed to mark project open / run migrations:', error);
        }
      })();
      await restoring;
      return true;
    },

    async openMissingProject(entry) {
      await clearProjectFilePath({ projectId: entry.project_id });
      set({ activeProject: projectFromRecent(entry, true) });
      await enableMenu(true);
      try {
        await markProjectOpen({ projectId: entry.project_id });
      } catch (error) {
        console.error('Failed to mark project open:', error);
      }
      await get().loadRecentProjects();
    },

    async closeProject() {
      const project = get().activeProject;
      if (!project) return true;
      try {
        await get().runBeforeSave();
        get().cancelArchiveSave();
        get().cancelAutoSnapshot();
        // Closing packs the project file: never over a newer one written elsewhere.
        if (await fileIsNewer(project)) return false;
        await get().createSnapshot('Auto-snapshot: project close');
        await closeProject({ projectId: project.project_id });
      } catch (error) {
        set({ error: projectErrorText(error) });
        return false;
      }
      set({ activeProject: null, _beforeSaveHook: null, syncConflict: false });
      await enableMenu(false);
      await get().loadRecentProjects();
      return true;
    },

    async packForClosing() {
      const project = get().activeProject;
      if (!project) return;
      get().cancelArchiveSave();
      if (project.pagora_file_path) {
        // A file saved on another device is never overwritten unasked: the folder keeps this text, and the
        // next opening keeps it aside.
        if (await checkSyncConflict({ projectId: project.project_id })) console.warn('Not packed on closing: the project file was written elsewhere.');
        else await saveProject({ projectId: project.project_id });
      }
      await get().createSnapshot('Auto-snapshot: project close');
    },

    async renameProject(newName) {
      const project = get().activeProject;
      if (!project) return;
      await showingFailure(async () => {
        await renameProject({ projectId: project.project_id, newName });
        const current = get().activeProject;
        if (current?.project_id === project.project_id) set({ activeProject: { ...current, name: newName } });
        await get().loadRecentProjects();
      });
    },

    async removeRecent(projectId) {
      await showingFailure(async () => {
        await removeRecentProject({ projectId });
        await get().loadRecentProjects();
      });
    },

    async deleteProject(projectId) {
      await showingFailure(async () => {
        await deleteProject({ projectId });
        await get().loadRecentProjects();
      });
    },

    registerBeforeSave: (hook) => set({ _beforeSaveHook: hook }),

    async runBeforeSave() {
      const hook = get()._beforeSaveHook;
      if (hook) await hook();
      // An entry being edited is stored first, so a save keeps what the author sees.
      await flushPendingSaves();
    },

    scheduleArchiveSave() {
      get().cancelArchiveSave();
      archiveTimer = setTimeout(() => {
        archiveTimer = null;
        const project = get().activeProject;
        if (!project || !project.pagora_file_path) return;
        void (async () => {
          try {
            if (await fileIsNewer(project)) return;
            await saveProject({ projectId: project.project_id });
          } catch (error) {
            console.error('Archive autosave failed:', error);
          }
        })();
      }, ARCHIVE_SAVE_DELAY_MS);
    },

    cancelArchiveSave() {
      if (archiveTimer) clearTimeout(archiveTimer);
      archiveTimer = null;
    },

    async saveAll() {
      const project = get().activeProject;
      if (!project) return false;
      try {
        await get().runBeforeSave();
        get().cancelArchiveSave();
        // An explicit save asks first too, so a file saved on another device is never overwritten unasked.
        if (await fileIsNewer(project)) return false;
        await saveProject({ projectId: project.project_id });
        return true;
      } catch (error) {
        set({ error: projectErrorText(error) });
        return false;
      }
    },

    async saveProjectAs(filePath) {
      const project = get().activeProject;
      if (!project) return false;
      return showingFailure(async () => {
        const saved = await saveProjectAs({ projectId: project.project_id, filePath });
        set({ activeProject: saved });
        await get().loadRecentProjects();
      });
    },

    async exportBackup(outputPath) {
      const project = get().activeProject;
      if (!project) return false;
      return showingFailure(() => exportBackup({ projectId: project.project_id, outputPath }));
    },

    async reloadFromArchive() {
      const project = get().activeProject;
      if (project) {
        try {
          const reloaded = await reloadFromArchive({ projectId: project.project_id });
          set({ activeProject: reloaded, syncConflict: false });
        } catch (error) {
          set({ error: projectErrorText(error), syncConflict: false });
        }
      }
      windows().reloadWindow();
    },

    async overwriteWithMine() {
      get().dismissSyncConflict();
      const project = get().activeProject;
      if (!project?.pagora_file_path) return;
      await showingFailure(() => saveProject({ projectId: project.project_id }));
    },

    dismissSyncConflict: () => set({ syncConflict: false }),

    async createSnapshot(message) {
      const project = get().activeProject;
      if (!project) return false;
      try {
        await commitAllChanges({ projectId: project.project_id, message });
        return true;
      } catch (error) {
        console.error('Snapshot failed:', error);
        return false;
      }
    },

    scheduleAutoSnapshot() {
      get().cancelAutoSnapshot();
      const generation = autoSnapshotGeneration;
      autoSnapshotTimer = setTimeout(() => {
        autoSnapshotTimer = null;
        void get()
          .createSnapshot('Auto-snapshot')
          .then(() => {
            if (generation === autoSnapshotGeneration) get().scheduleAutoSnapshot();
          });
      }, AUTO_SNAPSHOT_INTERVAL_MS);
    },

    cancelAutoSnapshot() {
      autoSnapshotGeneration += 1;
      if (autoSnapshotTimer) clearTimeout(autoSnapshotTimer);
      autoSnapshotTimer = null;
    },

    setPendingMissingProject: (pendingMissingProject) => set({ pendingMissingProject }),
    setError: (error) => set({ error }),
    clearError: () => set({ error: null }),
    setKeptAside: (keptAside) => set({ keptAside }),
  };
});

/** Follows the back end's notice of a working directory kept aside while this window opens a project. */
export function followKeptAside(): () => void {
  return listen<{ project_id?: unknown; kept_directory?: unknown }>('project-kept-aside', (payload) => {
    const kept = payload?.kept_directory;
    if (typeof kept !== 'string' || kept === '') return;
    // Every window hears it: only the one opening that project, or showing it, tells the author.
    const store = useProjectStore.getState();
    if (store.isLoading || store.activeProject?.project_id === payload?.project_id) store.setKeptAside(kept);
  });
}
