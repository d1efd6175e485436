// The optimistic edits of the Workspace's tree: each change is shown at once, in every copy of the tree, then
// stored; a change that cannot be stored is undone by reading the stored tree again.
import type { WorkspaceData } from './manuscript';
import { useProjectStore } from './projectStore';
import { sceneFields } from './workspaceApi';
import { patchCopies, type TreeChange } from './workspaceCopies';
import { isBlank, type WorkspaceAccess, type WorkspaceState } from './workspaceState';
import {
  moveScene,
  reorderChapters,
  reorderScenes,
  setSynopsisStale,
  updateBook,
  updateChapter,
  updateScene,
  updateSceneStatus,
} from '../ipc/calls';
import { flatKeys } from '../ipc/flatKeys';

type Edits = Pick<
  WorkspaceState,
  | 'updateBook'
  | 'updateChapter'
  | 'updateSceneStatus'
  | 'updateScene'
  | 'setSynopsisStale'
  | 'reorderChapters'
  | 'reorderScenes'
  | 'moveScene'
  | 'setBookCover'
>;

/** The Workspace's changes of the tree, each shown at once and undone when the back end refuses it. */
export function createTreeEdits({ get, set, failed }: WorkspaceAccess): Edits {
  const apply = (change: TreeChange) => {
    set(change(get()));
    patchCopies(change);
  };

  return {
    async updateBook(projectId, id, name, status, synopsis, concept, blurb) {
      const before = get().books.find((b) => b.id === id);
      apply((data) => ({ books: data.books.map((b) => (b.id === id ? { ...b, name, status, synopsis, concept, blurb } : b)) }));
      try {
        await updateBook({ projectId, id, name, status, synopsis, concept, blurb });
        if (before && before.status !== status) void useProjectStore.getState().createSnapshot(`Status changed to ${status}`);
        return true;
      } catch (error) {
        await failed(projectId, error);
        return false;
      }
    },

    async updateChapter(projectId, id, name, summary) {
      apply((data) => ({ chapters: data.chapters.map((c) => (c.id === id ? { ...c, name, summary } : c)) }));
      try {
        await updateChapter({ projectId, id, name, summary });
        return true;
      } catch (error) {
        await failed(projectId, error);
        return false;
      }
    },

    async updateSceneStatus(projectId, id, status) {
      apply((data) => ({
        scenes: data.scenes.map((s) => (s.id === id ? { ...s, status, synopsis_stale: status === 'clean' ? false : s.synopsis_stale } : s)),
      }));
      try {
        await updateSceneStatus({ projectId, id, status });
        return true;
      } catch (error) {
        await failed(projectId, error);
        return false;
      }
    },

    async updateScene(projectId, id, fields) {
      const scene = get().scenes.find((s) => s.id === id);
      if (!scene) return false;
      const next = { ...sceneFields(scene), ...fields };
      apply((data) => ({
        scenes: data.scenes.map((s) =>
          s.id === id ? { ...s, ...next, synopsis_stale: isBlank(next.synopsis) ? s.synopsis_stale : false } : s,
        ),
      }));
      try {
        await updateScene({ projectId, id, ...flatKeys(next) });
        return true;
      } catch (error) {
        await failed(projectId, error);
        return false;
      }
    },

    async setSynopsisStale(projectId, id, stale) {
      apply((data) => ({ scenes: data.scenes.map((s) => (s.id === id ? { ...s, synopsis_stale: stale } : s)) }));
      try {
        await setSynopsisStale({ projectId, id, stale });
      } catch (error) {
        await failed(projectId, error);
      }
    },

    async reorderChapters(projectId, chapterIds) {
      apply((data) => ({
        chapters: data.chapters.map((c) => (chapterIds.includes(c.id) ? { ...c, sort_order: chapterIds.indexOf(c.id) } : c)),
      }));
      try {
        await reorderChapters({ projectId, chapterIds });
      } catch (error) {
        await failed(projectId, error);
      }
    },

    async reorderScenes(projectId, sceneIds) {
      apply((data) => ({
        scenes: data.scenes.map((s) => (sceneIds.includes(s.id) ? { ...s, sort_order: sceneIds.indexOf(s.id) } : s)),
      }));
      try {
        await reorderScenes({ projectId, sceneIds });
      } catch (error) {
        await failed(projectId, error);
      }
    },

    async moveScene(projectId, sceneId, targetChapterId, position) {
      // The source chapter's remaining scenes close up, as the stored rows do.
      apply((data: WorkspaceData) => {
        const source = data.scenes.find((s) => s.id === sceneId)?.chapter_id;
        const remaining = data.scenes
          .filter((s) => s.chapter_id === source && s.id !== sceneId)
          .sort((a, b) => a.sort_order - b.sort_order)
          .map((s) => s.id);
        return {
          scenes: data.scenes.map((s) => {
            if (s.id === sceneId) return { ...s, chapter_id: targetChapterId, sort_order: position };
            if (s.chapter_id === targetChapterId && s.sort_order >= position) return { ...s, sort_order: s.sort_order + 1 };
            if (s.chapter_id === source) return { ...s, sort_order: remaining.indexOf(s.id) };
            return s;
          }),
        };
      });
      try {
        await moveScene({ projectId, sceneId, targetChapterId, position });
      } catch (error) {
        await failed(projectId, error);
      }
    },

    setBookCover(bookId, coverImage) {
      apply((data) => ({ books: data.books.map((b) => (b.id === bookId ? { ...b, cover_image: coverImage } : b)) }));
    },
  };
}
