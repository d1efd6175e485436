// The window's open project and the recent-projects list.
import { create } from 'zustand';
import { errorMessage } from '../ipc';
import * as api from './projectApi';
import type { ProjectInfo, RecentProject } from './types';

interface ProjectState {
  activeProject: ProjectInfo | null;
  recentProjects: RecentProject[];
  missingProjectIds: string[];
  pendingMissingProject: RecentProject | null;
  isLoading: boolean;
  error: string | null;
  /** Written by the Editor: flushes unsaved scene text before a save. */
  beforeSaveHook: (() => Promise<void>) | null;
  loadRecentProjects(): Promise<void>;
  restoreProject(entry: RecentProject): Promise<void>;
  openProjectFromFile(filePath: string): Promise<ProjectInfo>;
  closeProject(): Promise<void>;
  saveAll(): Promise<void>;
  saveProjectAs(filePath: string): Promise<void>;
  createSnapshot(message: string): Promise<void>;
  runBeforeSave(): Promise<void>;
  setPendingMissingProject(entry: RecentProject | null): void;
  setError(text: string | null): void;
  clearError(): void;
}

const enableMenu = (enabled: boolean) => api.setProjectMenuEnabled(enabled).catch(() => {});

export function projectFromRecent(entry: RecentProject): ProjectInfo {
  return {
    project_id: entry.project_id,
    name: entry.name,
    working_directory: entry.working_directory,
    pagora_file_path: entry.pagora_file_path,
    schema_version: 1,
    app_version: '',
    created: entry.last_opened,
    last_modified: entry.last_opened,
  };
}

export const useProjectStore = create<ProjectState>()((set, get) => ({
  activeProject: null,
  recentProjects: [],
  missingProjectIds: [],
  pendingMissingProject: null,
  isLoading: false,
  error: null,
  beforeSaveHook: null,

  async loadRecentProjects() {
    try {
      const [recentProjects, missingProjectIds] = await Promise.all([api.getRecentProjects(), api.getMissingProjectIds()]);
      set({ recentProjects, missingProjectIds });
    } catch (error) {
      set({ error: errorMessage(error) });
    }
  },

  async restoreProject(entry) {
    set({ activeProject: projectFromRecent(entry) });
    await enableMenu(true);
    try {
      await api.markProjectOpen(entry.project_id);
    } catch (error) {
      console.error('Failed to mark project open / run migrations:', error);
    }
  },

  async openProjectFromFile(filePath) {
    set({ isLoading: true, error: null });
    try {
      const project = await api.openProject(filePath);
      set({ activeProject: project, isLoading: false });
      await enableMenu(true);
      void get().loadRecentProjects();
      return project;
    } catch (error) {
      set({ isLoading: false, error: errorMessage(error) });
      throw error;
    }
  },

  async closeProject() {
    const project = get().activeProject;
    if (!project) return;
    try {
      await get().runBeforeSave();
      await get().createSnapshot('Auto-snapshot: project close').catch(() => {});
      await api.closeProject(project.project_id);
    } catch (error) {
      set({ error: errorMessage(error) });
      return;
    }
    set({ activeProject: null, beforeSaveHook: null });
    await enableMenu(false);
    void get().loadRecentProjects();
  },

  async saveAll() {
    const project = get().activeProject;
    if (!project) return;
    await get().runBeforeSave();
    await api.saveProject(project.project_id);
  },

  async saveProjectAs(filePath) {
    const project = get().activeProject;
    if (!project) return;
    try {
      await get().runBeforeSave();
      const saved = await api.saveProjectAs(project.project_id, filePath);
      set({ activeProject: { ...project, ...saved, pagora_file_path: saved?.pagora_file_path ?? filePath } });
      void get().loadRecentProjects();
    } catch (error) {
      set({ error: errorMessage(error) });
    }
  },

  async createSnapshot(message) {
    const project = get().activeProject;
    if (!project) return;
    await api.commitAllChanges(project.project_id, message);
  },

  async runBeforeSave() {
    const hook = get().beforeSaveHook;
    if (hook) await hook();
  },

  setPendingMissingProject: (pendingMissingProject) => set({ pendingMissingProject }),
  setError: (error) => set({ error }),
  clearError: () => set({ error: null }),
}));
