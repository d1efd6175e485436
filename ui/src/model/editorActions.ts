// The Editor's book as the pages use it: the editor store's actions and readers, run on its current state.
import { actionsOf, type ActionKey } from '../base/storeActions';
import type { Book } from './manuscript';
import { useEditorStore, type EditorState, type SceneContent } from './editorStore';

const store = () => useEditorStore.getState();
const action = actionsOf(useEditorStore);

export const openBook = action('openBook');
export const openScene = action('openScene');
export const openDefaultBook = action('openDefault');
export const setActiveScene = action('setActiveScene');
export const setActiveChapter = action('setActiveChapter');
export const updateEditorChapter = action('updateChapter');
export const markEditorDirty = action('markDirty');
export const saveEditor = action('save');
export const saveFromSplit = action('saveFromSplit');
export const addSceneAtPosition = action('addSceneAtPosition');
export const appendScene = action('appendScene');
export const splitAtSelection = action('splitAtSelection');
export const switchBook = action('switchBook');
export const switchChapter = action('switchChapter');
export const goToScene = action('goToScene');
export const refreshSceneContent = action('refreshSceneContent');
export const replaceSceneContent = action('replaceSceneContent');
export const openEditorTarget = action('openTarget');
export const clearEditorError = action('clearError');
export const closeEditor = action('close');
export const keepMineAsNewScenes = action('keepMineAsNewScenes');
export const takeSavedVersion = action('takeSavedVersion');
export const editorUnsavedText = action('unsavedText');
export const askBeforeLeaving = action('askBeforeLeaving');
export const answerLeaveQuestion = action('answerLeaveQuestion');

/** What the editor holds, without its actions. */
export type HeldEditor = Omit<EditorState, ActionKey<EditorState>>;

/** The editor's held book, chapters, scenes and texts as they stand now. */
export const heldEditor = (): HeldEditor => store();

export const editorProjectId = (): string | null => store().projectId;
export const editorBookId = (): string | null => store().bookId;
export const editorBook = (): Book | null => store().book;
export const heldSceneContent = (sceneId: string): SceneContent | undefined => store().sceneContents[sceneId];
export const editorHasDirtyEdits = (): boolean => store().hasDirtyEdits;
/** The text of the last failed save, or null. */
export const editorSaveError = (): string | null => store().saveError;
export const editorCursorIntent = () => store().cursorIntent;
export const editorPendingSearch = (): string | null => store().pendingSearch;
