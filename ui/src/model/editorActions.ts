// The Editor's book as the pages use it: the editor store's actions and readers, run on its current state.
import { actionsOf, type ActionKey } from '../base/storeActions';
import type { Book } from './manuscript';
import { hasUnsavedEdits, useEditorStore, type EditorState, type SceneContent } from './editorStore';

const store = () => useEditorStore.getState();
const action = actionsOf(useEditorStore);

/** Opens a book in the Editor. */
export const openBook = action('openBook');
/** Opens a scene's book and shows the scene. */
export const openScene = action('openScene');
/** Opens the book the Editor showed last, or the first. */
export const openDefaultBook = action('openDefault');
/** Makes a scene the one the cursor is in. */
export const setActiveScene = action('setActiveScene');
/** Stores a chapter's name and summary from the Editor. */
export const updateEditorChapter = action('updateChapter');
/** Marks the shown text as edited since the last save. */
export const markEditorDirty = action('markDirty');
/** Writes the changed scenes of the open chapter; answers whether nothing is left unsaved. */
export const saveEditor = action('save');
/** Adds a scene at the end of the chapter and moves the cursor there. */
export const appendScene = action('appendScene');
/** Splits the scene at the cursor into two. */
export const splitAtSelection = action('splitAtSelection');
/** Shows another book. */
export const switchBook = action('switchBook');
/** Shows another chapter. */
export const switchChapter = action('switchChapter');
/** Moves the cursor to a scene, opening its chapter when needed. */
export const goToScene = action('goToScene');
/** Reads a scene's file again. */
export const refreshSceneContent = action('refreshSceneContent');
/** Replaces a scene's held text after another view wrote its file. */
export const replaceSceneContent = action('replaceSceneContent');
/** Opens a target's scene or book. */
export const openEditorTarget = action('openTarget');
/** Hides the Editor's failure notice. */
export const clearEditorError = action('clearError');
/** Puts the author's text of each refused scene into a new scene after it; answers whether it worked. */
export const keepMineAsNewScenes = action('keepMineAsNewScenes');
/** Shows the refused scenes' saved text again, letting what the author typed there go. */
export const takeSavedVersion = action('takeSavedVersion');
/** The author's text that was not stored, as plain text. */
export const editorUnsavedText = action('unsavedText');
/** Asks what to do with a failed save before leaving the chapter. */
export const askBeforeLeaving = action('askBeforeLeaving');
/** Answers the leave question: go on once the save no longer stands in the way, or stay. */
export const answerLeaveQuestion = action('answerLeaveQuestion');

/** What the editor holds, without its actions. */
export type HeldEditor = Omit<EditorState, ActionKey<EditorState>>;

/** The editor's held book, chapters, scenes and texts as they stand now. */
export const heldEditor = (): HeldEditor => store();

/** The project the Editor shows, or null. */
export const editorProjectId = (): string | null => store().projectId;
/** The book the Editor shows, or null. */
export const editorBookId = (): string | null => store().bookId;
/** The held book the Editor shows, or null. */
export const editorBook = (): Book | null => store().book;
/** The held text of a scene. */
export const heldSceneContent = (sceneId: string): SceneContent | undefined => store().sceneContents[sceneId];
/** Whether the Editor holds edits not saved yet. */
export const editorHasDirtyEdits = (): boolean => hasUnsavedEdits();
/** The text of the last failed save, or null. */
export const editorSaveError = (): string | null => store().saveError;
/** Where the cursor goes when the shown text changes. */
export const editorCursorIntent = () => store().cursorIntent;
/** The search the Editor opens with, or null. */
export const editorPendingSearch = (): string | null => store().pendingSearch;
