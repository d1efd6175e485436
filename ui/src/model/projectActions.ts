// The open project as the pages use it: the project store's actions and readers, run on its current state.
import { actionsOf } from '../base/storeActions';
import type { ProjectInfo, RecentProject } from './projectTypes';
import { useProjectStore } from './projectStore';

const store = () => useProjectStore.getState();
const action = actionsOf(useProjectStore);

export const loadRecentProjects = action('loadRecentProjects');
export const createProject = action('createProject');
export const createProjectWith = action('createProjectWith');
export const openProjectFromFile = action('openProjectFromFile');
export const restoreProject = action('restoreProject');
export const openMissingProject = action('openMissingProject');
export const closeProject = action('closeProject');
export const packForClosing = action('packForClosing');
export const renameProject = action('renameProject');
export const removeRecent = action('removeRecent');
export const deleteProject = action('deleteProject');
export const registerBeforeSave = action('registerBeforeSave');
export const runBeforeSave = action('runBeforeSave');
export const scheduleArchiveSave = action('scheduleArchiveSave');
export const cancelArchiveSave = action('cancelArchiveSave');
export const saveAll = action('saveAll');
export const saveProjectAs = action('saveProjectAs');
export const exportBackup = action('exportBackup');
export const reloadFromArchive = action('reloadFromArchive');
export const overwriteWithMine = action('overwriteWithMine');
export const dismissSyncConflict = action('dismissSyncConflict');
export const createSnapshot = action('createSnapshot');
export const scheduleAutoSnapshot = action('scheduleAutoSnapshot');
export const cancelAutoSnapshot = action('cancelAutoSnapshot');
export const setPendingMissingProject = action('setPendingMissingProject');
export const setProjectError = action('setError');
export const clearProjectError = action('clearError');
export const setKeptAside = action('setKeptAside');

/** The open project, or null. */
export const heldProject = (): ProjectInfo | null => store().activeProject;
/** The open project's id, or undefined when none is open. */
export const heldProjectId = (): string | undefined => store().activeProject?.project_id;
export const heldRecentProjects = (): RecentProject[] => store().recentProjects;
export const heldMissingProjectIds = (): string[] => store().missingProjectIds;
/** The text of the last failed action, or null. */
export const projectError = () => store().error;
