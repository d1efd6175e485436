// A save refused because another writer saved the scene meanwhile never traps the author: their text goes
// into a new scene beside the other writer's, or is let go for the saved version; leaving asks first.
import { errorMessage } from '../ipc';
import { splitChapter } from './chapterDocument';
import * as api from './editorApi';
import type { SaveRhythm } from './editorSaveRhythm';
import { chapterScenes, insertScenes, withWordCounts, type EditorAccess } from './editorState';

/** Plain text of scene HTML, a blank line between blocks. */
export function plainText(html: string): string {
  const body = new DOMParser().parseFromString(html, 'text/html').body;
  return [...body.children].map((block) => block.textContent ?? '').join('\n\n');
}

export function createRefusedSaves({ get, set }: EditorAccess, rhythm: SaveRhythm) {
  // The leave that waits for the author's answer.
  let resumeLeave: (() => void) | null = null;

  /** The open chapter as the document shows it, or null without an editor. */
  function shownSplit(): Record<string, string> | null {
    const editor = rhythm.currentEditor();
    const first = chapterScenes(get(), get().activeChapterId)[0];
    return editor && first ? splitChapter(editor.state.doc, first.id) : null;
  }

  /** Stores the edits of the scenes that were not refused, so showing the chapter again loses none of them. */
  async function saveOthers(projectId: string, split: Record<string, string>, refused: string[]): Promise<boolean> {
    return rhythm.saveFromSplit(projectId, Object.fromEntries(Object.entries(split).filter(([sceneId]) => !refused.includes(sceneId))));
  }

  /** The scene holds the saved text again, which the next write is based on. */
  async function takeSaved(projectId: string, sceneId: string): Promise<void> {
    const held = get().sceneContents[sceneId];
    if (!held) return;
    const content = await api.readManuscript(projectId, held.manuscriptPath);
    set((state) => ({
      sceneContents: { ...state.sceneContents, [sceneId]: { ...held, content, unreadable: undefined } },
      scenes: withWordCounts(state.scenes, [[sceneId, content]]),
    }));
  }

  /** Shows the chapter again from the held texts, with nothing left unsaved. */
  function resolved(): true {
    set((state) => ({
      saveError: null,
      refusedSceneIds: [],
      hasDirtyEdits: false,
      cursorIntent: { kind: 'keep' },
      showRequest: state.showRequest + 1,
    }));
    return true;
  }

  async function resolve(work: (projectId: string, chapterId: string, split: Record<string, string>, refused: string[]) => Promise<void>) {
    const state = get();
    const refused = state.refusedSceneIds;
    const split = shownSplit();
    if (!state.projectId || !state.activeChapterId || !split || refused.length === 0) return false;
    if (!(await saveOthers(state.projectId, split, refused))) return false;
    try {
      await work(state.projectId, state.activeChapterId, split, refused);
    } catch (error) {
      set({ saveError: errorMessage(error), refusedSceneIds: refused, hasDirtyEdits: true });
      return false;
    }
    return resolved();
  }

  return {
    keepMineAsNewScenes: () =>
      resolve(async (projectId, chapterId, split, refused) => {
        for (const sceneId of refused) {
          const position = chapterScenes(get(), chapterId).findIndex((scene) => scene.id === sceneId) + 1;
          if (position === 0) continue;
          const mine = split[sceneId] ?? '';
          const created = await api.insertSceneAt(projectId, chapterId, position);
          await api.writeManuscript(projectId, created.manuscript_path, mine, '');
          set((state) => ({
            scenes: withWordCounts(insertScenes(state.scenes, chapterId, position, [created]), [[created.id, mine]]),
            sceneContents: { ...state.sceneContents, [created.id]: { sceneId: created.id, chapterId, manuscriptPath: created.manuscript_path, content: mine } },
          }));
          await takeSaved(projectId, sceneId);
        }
      }),

    takeSavedVersion: () =>
      resolve(async (projectId, _chapterId, _split, refused) => {
        for (const sceneId of refused) await takeSaved(projectId, sceneId);
      }),

    unsavedText() {
      const split = shownSplit();
      if (!split) return '';
      const refused = get().refusedSceneIds;
      const ids = refused.length > 0 ? refused : chapterScenes(get(), get().activeChapterId).map((scene) => scene.id);
      return ids.map((sceneId) => plainText(split[sceneId] ?? '')).filter(Boolean).join('\n\n');
    },

    askBeforeLeaving(resume: () => void) {
      resumeLeave = resume;
      set({ leaveQuestion: true });
    },

    answerLeaveQuestion(leave: boolean) {
      const resume = resumeLeave;
      resumeLeave = null;
      set({ leaveQuestion: false });
      if (leave) resume?.();
    },
  };
}
