// The Editor's save rhythm: the live editor, the timers after each edit, one save at a time, and the
// scenes whose break the program removed. Texts are written over the text last read or written only.
import type { Editor } from '@tiptap/core';
import { storeOrShow } from '../base/failureNotices';
import { errorMessage } from '../ipc';
import { breakSceneIds, cachedSplitter } from './chapterDocument';
import { useDiffStore } from './diffStore';
import * as api from './editorApi';
import { chapterScenes, withWordCounts, type EditorAccess } from './editorState';
import { flushIndexQueue, queueScenesForIndex } from './indexQueue';
import { isLockedStatus, type Scene } from './manuscript';
import { useProjectStore } from './projectStore';
import { whenIdle } from '../base/idle';
import { deleteManuscript, deleteScene, setSynopsisStale, updateSceneStatus } from '../ipc/calls';

/** Quiet time after the last edit before the changed scenes are written. */
const SAVE_DELAY_MS = 3000;
/** Longest time an edit waits unwritten while the author keeps typing. */
const SAVE_MAX_WAIT_MS = 5000;
/** Quiet time before the document is checked for scenes whose break was removed. */
const DELETED_SCENE_CHECK_MS = 500;
/** Longest wait for idle time before typed keys are marked unsaved and their timers set. */
const PUBLISH_WITHIN_MS = 200;

/** The Editor's save timers and the live editor they save from. */
export type SaveRhythm = ReturnType<typeof createSaveRhythm>;

/** Makes the Editor's save rhythm: a save after a quiet spell of typing, one at a time. */
export function createSaveRhythm({ get, set }: EditorAccess) {
  // Outside the observable state: the live editor, the timers, and the HTML each scene had when shown.
  let editor: Editor | null = null;
  let saveTimer: ReturnType<typeof setTimeout> | null = null;
  let deletedCheckTimer: ReturnType<typeof setTimeout> | null = null;
  let editGeneration = 0;
  // When the oldest edit not yet written was made; null while nothing waits. When the latest edit was made.
  let firstUnsavedAt: number | null = null;
  let lastEditAt = 0;
  // Keys typed whose dirty mark and timers are not set yet (that waits for idle time), and its cancel.
  let editsToPublish = false;
  let cancelIdle: (() => void) | null = null;
  let saving: Promise<boolean> | null = null;
  const shownHtml = new Map<string, string>();
  // The document's scenes as HTML, serialising again only the scenes edited since the last save.
  const splitDocument = cachedSplitter();
  // The chapter being put into the editor slice by slice: until its last slice is in, the document lacks scenes
  // the chapter holds, so nothing compares the two (a save, the deleted-scene check, a split) before it is done.
  let building: { done: Promise<void>; finish: () => void } | null = null;
  // The unsaved chapter of an editor that went away (the page was left mid-save), still to be written.
  let detachedSplit: Record<string, string> | null = null;

  function attachEditor(next: Editor | null): void {
    publishEdits();
    if (!next && editor && !editor.isDestroyed && get().hasDirtyEdits) {
      const state = get();
      const first = chapterScenes(state, state.activeChapterId)[0];
      if (first) detachedSplit = splitDocument(editor.state.doc, first.id);
    }
    if (next) detachedSplit = null;
    editor = next;
  }

  function currentEditor(): Editor | null {
    return editor;
  }

  /** Marks the chapter as still building; answers the call that marks it built (a later build ends this one). */
  function startBuilding(): () => void {
    building?.finish();
    let finish = () => {};
    const done = new Promise<void>((resolve) => (finish = resolve));
    const entry = {
      done,
      finish: () => {
        if (building === entry) building = null;
        finish();
      },
    };
    building = entry;
    return entry.finish;
  }

  /** Waits until the shown chapter holds all its scenes. */
  async function whenBuilt(): Promise<void> {
    while (building) await building.done;
  }

  /** Records the scenes' HTML as the document shows them, so an unedited scene is never rewritten. */
  function recordShownScenes(split: Record<string, string>): void {
    for (const [sceneId, html] of Object.entries(split)) shownHtml.set(sceneId, html);
  }

  function cancelSaveTimers(): void {
    publishEdits();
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
  // A key only stamps its time; the timer, armed once, waits again on firing while edits keep coming.
  const armSave = () => {
    if (saveTimer || firstUnsavedAt === null) return;
    const state = get();
    if (useDiffStore.getState().active || isLockedStatus(state.book?.status) || !state.hasDirtyEdits) return;
    const due = Math.min(lastEditAt + SAVE_DELAY_MS, firstUnsavedAt + SAVE_MAX_WAIT_MS);
    saveTimer = setTimeout(async () => {
      saveTimer = null;
      if (firstUnsavedAt !== null && Date.now() < Math.min(lastEditAt + SAVE_DELAY_MS, firstUnsavedAt + SAVE_MAX_WAIT_MS)) {
        armSave();
        return;
      }
      firstUnsavedAt = null;
      // Edits made while this write runs start the next wait of their own.
      if (await save()) useProjectStore.getState().scheduleArchiveSave();
    }, Math.max(0, due - Date.now()));
  };

  const armDeletedCheck = () => {
    if (deletedCheckTimer) return;
    deletedCheckTimer = setTimeout(() => {
      deletedCheckTimer = null;
      if (Date.now() < lastEditAt + DELETED_SCENE_CHECK_MS) armDeletedCheck();
      else void checkDeletedScenes();
    }, Math.max(0, lastEditAt + DELETED_SCENE_CHECK_MS - Date.now()));
  };

  /** The dirty mark of the keys typed since the last look, and the timers they need; run when idle or by a save. */
  function publishEdits(): void {
    cancelIdle?.();
    cancelIdle = null;
    if (!editsToPublish) return;
    editsToPublish = false;
    if (!get().hasDirtyEdits) set({ hasDirtyEdits: true });
    armDeletedCheck();
    armSave();
  }

  /** Scenes other than the first whose break was removed are merged into the scene before and deleted. */
  const checkDeletedScenes = async (): Promise<boolean> => {
    if (deletedCheckTimer) clearTimeout(deletedCheckTimer);
    deletedCheckTimer = null;
    // Scenes not in the document yet are still coming, not deleted.
    await whenBuilt();
    const state = get();
    const projectId = state.projectId;
    if (!editor || !projectId) return true;
    const scenes = chapterScenes(state, state.activeChapterId);
    if (scenes.length < 2) return true;
    const standing = new Set(breakSceneIds(editor.state.doc));
    const deleted = scenes.slice(1).filter((scene) => !standing.has(scene.id));
    if (deleted.length === 0) return true;
    const split = splitDocument(editor.state.doc, scenes[0].id);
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
      const removed = await storeOrShow('the removal of a scene whose break was deleted', () => deleteScene({ projectId, id: scene.id, chapterId: scene.chapter_id }));
      if (removed && scene.manuscript_path) {
        const path = scene.manuscript_path;
        await storeOrShow('the removal of the file of a scene whose break was deleted', () => deleteManuscript({ projectId, manuscriptPath: path }));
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
    return saveFromSplit(projectId, splitDocument(editor.state.doc, scenes[0].id));
  };

  /** Leaves the open chapter only when what was typed is stored. */
  const saveBeforeLeaving = async () => {
    cancelSaveTimers();
    const saved = await save();
    if (saved) void flushIndexQueue();
    return saved;
  };

  /** Marks the shown text as edited: the key's own work is a count and a time; the rest waits for idle time. */
  function markDirty() {
    editGeneration += 1;
    lastEditAt = Date.now();
    firstUnsavedAt ??= lastEditAt;
    editsToPublish = true;
    cancelIdle ??= whenIdle(publishEdits, PUBLISH_WITHIN_MS);
  }

  /** Whether edits are held that are not written yet, including keys whose dirty mark waits for idle time. */
  function hasUnsavedEdits(): boolean {
    return editsToPublish || get().hasDirtyEdits;
  }

  async function save() {
    publishEdits();
    // A chapter still building holds only some of its scenes: the save waits for the rest.
    await whenBuilt();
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
    await Promise.allSettled(toModified.map((scene) => updateSceneStatus({ projectId, id: scene.id, status: 'modified' }))).then(logFailures);
    await Promise.allSettled(toStale.map((scene) => setSynopsisStale({ projectId, id: scene.id, stale: true }))).then(logFailures);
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
    startBuilding,
    whenBuilt,
    recordShownScenes,
    cancelSaveTimers,
    markDirty,
    hasUnsavedEdits,
    publishEdits,
    save,
    saveFromSplit,
    saveBeforeLeaving,
    writeFile,
    /** The HTML a scene had when shown or last written, which an unchanged scene is compared with. */
    shown: shownHtml,
    /** Forgets the open book's timers, texts and any unsaved text left behind. */
    reset() {
      building?.finish();
      editsToPublish = false;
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

