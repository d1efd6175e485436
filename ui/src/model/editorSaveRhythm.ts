// The Editor's save rhythm: the live editor, the timers after each edit, one save at a time, and the
// scenes whose break the program removed. Texts are written over the text last read or written only.
import type { Editor } from '@tiptap/core';
import { storeOrShow } from '../base/failureNotices';
import { errorMessage } from '../ipc';
import { breakSceneIds, splitChapter } from './chapterDocument';
import { useDiffStore } from './diffStore';
import * as api from './editorApi';
import { chapterScenes, withWordCounts, type EditorAccess } from './editorState';
import { flushIndexQueue, queueScenesForIndex } from './indexQueue';
import { isLockedStatus, type Scene } from './manuscript';
import { useProjectStore } from './projectStore';

/** Quiet time after the last edit before the changed scenes are written. */
export const SAVE_DELAY_MS = 3000;
/** Longest time an edit waits unwritten while the author keeps typing. */
export const SAVE_MAX_WAIT_MS = 5000;
/** Quiet time before the document is checked for scenes whose break was removed. */
export const DELETED_SCENE_CHECK_MS = 500;

export type SaveRhythm = ReturnType<typeof createSaveRhythm>;

export function createSaveRhythm({ get, set }: EditorAccess) {
  // Outside the observable state: the live editor, the timers, and the HTML each scene had when shown.
  let editor: Editor | null = null;
  let saveTimer: ReturnType<typeof setTimeout> | null = null;
  let deletedCheckTimer: ReturnType<typeof setTimeout> | null = null;
  let editGeneration = 0;
  // When the oldest edit not yet written was made; null while nothing waits.
  let firstUnsavedAt: number | null = null;
  let saving: Promise<boolean> | null = null;
  const shownHtml = new Map<string, string>();
  // The unsaved chapter of an editor that went away (the page was left mid-save), still to be written.
  let detachedSplit: Record<string, string> | null = null;

  function attachEditor(next: Editor | null): void {
    if (!next && editor && !editor.isDestroyed && get().hasDirtyEdits) {
      const state = get();
      const first = chapterScenes(state, state.activeChapterId)[0];
      if (first) detachedSplit = splitChapter(editor.state.doc, first.id);
    }
    if (next) detachedSplit = null;
    editor = next;
  }

  function currentEditor(): Editor | null {
    return editor;
  }

  /** Records the scenes' HTML as the document shows them, so an unedited scene is never rewritten. */
  function recordShownScenes(split: Record<string, string>): void {
    for (const [sceneId, html] of Object.entries(split)) shownHtml.set(sceneId, html);
  }

  function cancelSaveTimers(): void {
    firstUnsavedAt = null;
    if (saveTimer) clearTimeout(saveTimer);
    if (deletedCheckTimer) clearTimeout(deletedCheckTimer);
    saveTimer = null;
    deletedCheckTimer = null;
  }

  /** Writes over the text this page last read or wrote only: another writer's save is refused, never overwritten. */
  const writeFile = (projectId: string, sceneId: string, html: string) => {
    const held = get().sceneContents[sceneId];
    const path = held?.manuscriptPath ?? get().scenes.find((s) => s.id === sceneId)?.manuscript_path ?? '';
    return api.writeManuscript(projectId, path, html, held?.content ?? '');
  };

  // A debounce with a maximum wait: 3 s after the last edit, but never later than 5 s after the first unsaved one.
  const scheduleSave = () => {
    if (saveTimer) clearTimeout(saveTimer);
    saveTimer = null;
    const state = get();
    if (useDiffStore.getState().active || isLockedStatus(state.book?.status) || !state.hasDirtyEdits) return;
    const now = Date.now();
    firstUnsavedAt ??= now;
    const delay = Math.max(0, Math.min(SAVE_DELAY_MS, firstUnsavedAt + SAVE_MAX_WAIT_MS - now));
    saveTimer = setTimeout(async () => {
      saveTimer = null;
      firstUnsavedAt = null;
      // Edits made while this write runs start the next wait of their own.
      if (await save()) useProjectStore.getState().scheduleArchiveSave();
    }, delay);
  };

  /** Scenes other than the first whose break was removed are merged into the scene before and deleted. */
  const checkDeletedScenes = async (): Promise<boolean> => {
    if (deletedCheckTimer) clearTimeout(deletedCheckTimer);
    deletedCheckTimer = null;
    const state = get();
    const projectId = state.projectId;
    if (!editor || !projectId) return true;
    const scenes = chapterScenes(state, state.activeChapterId);
    if (scenes.length < 2) return true;
    const standing = new Set(breakSceneIds(editor.state.doc));
    const deleted = scenes.slice(1).filter((scene) => !standing.has(scene.id));
    if (deleted.length === 0) return true;
    const split = splitChapter(editor.state.doc, scenes[0].id);
    const kept = Object.entries(split).filter(([sceneId]) => scenes.some((s) => s.id === sceneId) && !state.sceneContents[sceneId]?.unreadable);
    // The merged text is written before any scene goes, so a failed write loses nothing.
    const results = await Promise.allSettled(kept.map(([sceneId, html]) => writeFile(projectId, sceneId, html)));
    const failure = results.find((result) => result.status === 'rejected');
    if (failure) {
      set({ saveError: errorMessage((failure as PromiseRejectedResult).reason), refusedSceneIds: refusedIn(kept, results) });
      return false;
    }
    for (const [sceneId, html] of kept) shownHtml.set(sceneId, html);
    const deletedIds = new Set(deleted.map((scene) => scene.id));
    set((current) => {
      const sceneContents = { ...current.sceneContents };
      for (const [sceneId, html] of kept) sceneContents[sceneId] = { ...sceneContents[sceneId], content: html };
      for (const id of deletedIds) delete sceneContents[id];
      return {
        scenes: withWordCounts(current.scenes.filter((scene) => !deletedIds.has(scene.id)), kept),
        sceneContents,
        hasDirtyEdits: false,
        saveError: null,
        refusedSceneIds: [],
        cursorIntent: { kind: 'keep' },
        activeSceneId: current.activeSceneId && deletedIds.has(current.activeSceneId) ? scenes[0].id : current.activeSceneId,
      };
    });
    for (const scene of deleted) {
      // Its text is in the scene before; a row or file left behind would bring it back twice.
      const removed = await storeOrShow('the removal of a scene whose break was deleted', () => api.deleteScene(projectId, scene.id, scene.chapter_id));
      if (removed && scene.manuscript_path) {
        const path = scene.manuscript_path;
        await storeOrShow('the removal of the file of a scene whose break was deleted', () => api.deleteManuscript(projectId, path));
      }
    }
    return true;
  };

  const saveNow = async (): Promise<boolean> => {
    const state = get();
    const projectId = state.projectId;
    if (!state.hasDirtyEdits || !projectId || isLockedStatus(state.book?.status)) return true;
    if (!editor) {
      if (!detachedSplit) return true;
      const saved = await saveFromSplit(projectId, detachedSplit);
      if (saved) detachedSplit = null;
      return saved;
    }
    const scenes = chapterScenes(state, state.activeChapterId);
    if (scenes.length === 0) return true;
    const expected = scenes.map((scene) => scene.id);
    const found = new Set([scenes[0].id, ...breakSceneIds(editor.state.doc)]);
    if (found.size !== expected.length || expected.some((id) => !found.has(id))) {
      // Breaks the program removed (an accepted rewrite): their scenes are merged and deleted now.
      if ([...found].every((id) => expected.includes(id))) return checkDeletedScenes();
      console.error("[Editor] Save aborted: document scene IDs don't match active chapter. Expected:", expected, 'Found:', [...found]);
      return false;
    }
    return saveFromSplit(projectId, splitChapter(editor.state.doc, scenes[0].id));
  };

  /** Leaves the open chapter only when what was typed is stored. */
  const saveBeforeLeaving = async () => {
    cancelSaveTimers();
    const saved = await save();
    if (saved) void flushIndexQueue();
    return saved;
  };

  function markDirty() {
    editGeneration += 1;
    if (!get().hasDirtyEdits) set({ hasDirtyEdits: true });
    if (deletedCheckTimer) clearTimeout(deletedCheckTimer);
    deletedCheckTimer = setTimeout(() => void checkDeletedScenes(), DELETED_SCENE_CHECK_MS);
    scheduleSave();
  }

  async function save() {
    // One save at a time: a later request waits for the running one and then saves what is left.
    while (saving) await saving;
    saving = saveNow();
    try {
      return await saving;
    } finally {
      saving = null;
    }
  }

  async function saveFromSplit(projectId: string, split: Record<string, string>): Promise<boolean> {
    const generation = editGeneration;
    const held = get().sceneContents;
    const changed = Object.entries(split).filter(
      ([sceneId, html]) => held[sceneId] && !held[sceneId].unreadable && (shownHtml.get(sceneId) ?? held[sceneId].content) !== html,
    );
    if (changed.length === 0) {
      if (generation === editGeneration) set({ hasDirtyEdits: false, saveError: null, refusedSceneIds: [] });
      return true;
    }
    set({ isSaving: true });
    const results = await Promise.allSettled(changed.map(([sceneId, html]) => writeFile(projectId, sceneId, html)));
    const written = changed.filter((_, index) => results[index].status === 'fulfilled');
    const failure = results.find((result) => result.status === 'rejected') as PromiseRejectedResult | undefined;
    const scenes = get().scenes;
    const writtenScenes = written.map(([sceneId]) => scenes.find((s) => s.id === sceneId)).filter((s): s is Scene => !!s);
    const toModified = writtenScenes.filter((scene) => scene.status === 'clean');
    const toStale = writtenScenes.filter((scene) => scene.synopsis.trim() !== '' && !scene.synopsis_stale);
    // The text is stored; a failed status update only leaves the scene's review mark behind.
    await Promise.allSettled(toModified.map((scene) => api.updateSceneStatus(projectId, scene.id, 'modified'))).then(logFailures);
    await Promise.allSettled(toStale.map((scene) => api.setSynopsisStale(projectId, scene.id, true))).then(logFailures);
    queueScenesForIndex(projectId, writtenScenes.map((scene) => scene.id));
    for (const [sceneId, html] of written) shownHtml.set(sceneId, html);
    const modifiedIds = new Set(toModified.map((s) => s.id));
    const staleIds = new Set(toStale.map((s) => s.id));
    set((state) => {
      const sceneContents = { ...state.sceneContents };
      for (const [sceneId, html] of written) sceneContents[sceneId] = { ...sceneContents[sceneId], content: html };
      return {
        sceneContents,
        scenes: withWordCounts(
          state.scenes.map((scene) =>
            modifiedIds.has(scene.id) || staleIds.has(scene.id)
              ? { ...scene, status: modifiedIds.has(scene.id) ? 'modified' : scene.status, synopsis_stale: scene.synopsis_stale || staleIds.has(scene.id) }
              : scene,
          ),
          written,
        ),
        isSaving: false,
        saveError: failure ? errorMessage(failure.reason) : null,
        refusedSceneIds: refusedIn(changed, results),
        hasDirtyEdits: failure ? true : generation === editGeneration ? false : state.hasDirtyEdits,
      };
    });
    return !failure;
  }

  return {
    attachEditor,
    currentEditor,
    recordShownScenes,
    cancelSaveTimers,
    markDirty,
    save,
    saveFromSplit,
    saveBeforeLeaving,
    writeFile,
    /** The HTML a scene had when shown or last written, which an unchanged scene is compared with. */
    shown: shownHtml,
    /** Forgets the open book's timers, texts and any unsaved text left behind. */
    reset() {
      cancelSaveTimers();
      shownHtml.clear();
      detachedSplit = null;
    },
  };
}

/** The scenes among `written` whose write was refused as stale. */
function refusedIn(written: Array<[string, string]>, results: PromiseSettledResult<unknown>[]): string[] {
  return written.filter((_, index) => results[index].status === 'rejected' && api.isStaleRefusal((results[index] as PromiseRejectedResult).reason)).map(([sceneId]) => sceneId);
}

function logFailures(results: PromiseSettledResult<unknown>[]) {
  for (const result of results) if (result.status === 'rejected') console.error('[Editor] Scene status update failed:', result.reason);
}

