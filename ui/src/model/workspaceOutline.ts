// The outline preview a chat turn proposes for a book: shown on the board with its bar, holding the page
// while it lasts, then applied or dismissed.
import { useNavigationStore } from '../base/navigationStore';
import { outlinePreviewResolved, useOutlinePreviewStore } from '../base/outlinePreview';
import { errorMessage } from '../ipc';
import type { WorkspaceAccess, WorkspaceState } from './workspaceState';
import { applyOutlinePreview } from '../ipc/calls';

type OutlineActions = Pick<WorkspaceState, 'setOutlinePreview' | 'acceptOutlinePreview' | 'dismissOutlinePreview'>;

/** The Workspace's outline preview actions. */
export function createOutlineActions({ get, set }: WorkspaceAccess): OutlineActions {
  const guard = () => get().isOutlinePreviewActive && useNavigationStore.getState().currentPage === 'workspace';

  return {
    setOutlinePreview(preview) {
      set({ outlinePreview: preview, isOutlinePreviewActive: preview !== null });
      useOutlinePreviewStore.getState().setActive(preview !== null);
      useNavigationStore.getState().setDirtyGuard(preview ? guard : null);
    },

    async acceptOutlinePreview(projectId) {
      const preview = get().outlinePreview;
      if (!preview) return false;
      try {
        const answer = await applyOutlinePreview({ projectId, bookId: preview.book_id, operations: preview.operations });
        const data = answer.workspace;
        set({ books: data.books, chapters: data.chapters, scenes: data.scenes, error: null });
        get().setOutlinePreview(null);
        outlinePreviewResolved('accepted');
        return true;
      } catch (error) {
        set({ error: errorMessage(error) });
        return false;
      }
    },

    dismissOutlinePreview() {
      if (!get().outlinePreview) return;
      get().setOutlinePreview(null);
      outlinePreviewResolved('dismissed');
    },
  };
}
