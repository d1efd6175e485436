// The open project as the pages use it: the project store's actions and readers, run on its current state.
import { actionsOf } from '../base/storeActions';
import type { ProjectInfo, RecentProject } from './projectTypes';
import { useProjectStore } from './projectStore';

const store = () => useProjectStore.getState();
const action = actionsOf(useProjectStore);

/** Reads the recent projects and which of them are missing. */
export const loadRecentProjects = action('loadRecentProjects');
/** Creates a project and opens it. */
export const createProject = action('createProject');
/** Creates a project by the given maker (a template, an import) and opens it. */
export const createProjectWith = action('createProjectWith');
/** Opens a project from its file. */
export const openProjectFromFile = action('openProjectFromFile');
/** Opens a recent project again. */
export const restoreProject = action('restoreProject');
/** Asks where a missing project went and opens it from there. */
export const openMissingProject = action('openMissingProject');
/** Closes the open project. */
export const closeProject = action('closeProject');
/** Saves pending edits and packs the project file before the window or the program closes. */
export const packForClosing = action('packForClosing');
/** Renames a project. */
export const renameProject = action('renameProject');
/** Deletes a project. */
export const deleteProject = action('deleteProject');
/** Registers the step a page runs before the project is saved. */
export const registerBeforeSave = action('registerBeforeSave');
/** Runs the registered steps before a save. */
export const runBeforeSave = action('runBeforeSave');
/** Saves the project file after a quiet spell. */
export const scheduleArchiveSave = action('scheduleArchiveSave');
/** Drops the waiting project file save. */
export const cancelArchiveSave = action('cancelArchiveSave');
/** Writes the project file after the pages' pending edits; answers whether it was written. */
export const saveAll = action('saveAll');
/** Saves the project to another file; answers whether it was written. */
export const saveProjectAs = action('saveProjectAs');
/** Writes a backup copy of the project file; answers whether it was written. */
export const exportBackup = action('exportBackup');
/** Reads the project again from its file, dropping the working copy. */
export const reloadFromArchive = action('reloadFromArchive');
/** Keeps this window's copy over one saved elsewhere. */
export const overwriteWithMine = action('overwriteWithMine');
/** Commits a named snapshot of the project; answers whether the call succeeded. */
export const createSnapshot = action('createSnapshot');
/** Commits a snapshot after a quiet spell of writing. */
export const scheduleAutoSnapshot = action('scheduleAutoSnapshot');
/** Drops the waiting automatic snapshot. */
export const cancelAutoSnapshot = action('cancelAutoSnapshot');
/** Sets the missing project the author is asked about. */
export const setPendingMissingProject = action('setPendingMissingProject');
/** Shows a failure of the project's actions. */
export const setProjectError = action('setError');
/** Hides the failure of the project's actions. */
export const clearProjectError = action('clearError');
/** Sets the copy put aside when another window's save won. */
export const setKeptAside = action('setKeptAside');

/** The open project, or null. */
export const heldProject = (): ProjectInfo | null => store().activeProject;
/** The open project's id, or undefined when none is open. */
export const heldProjectId = (): string | undefined => store().activeProject?.project_id;
/** The recent projects, newest first. */
export const heldRecentProjects = (): RecentProject[] => store().recentProjects;
/** The ids of the recent projects whose files are gone. */
export const heldMissingProjectIds = (): string[] => store().missingProjectIds;
/** The text of the last failed action, or null. */
export const projectError = () => store().error;
