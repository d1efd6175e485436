// What the chat panel asks other views to do after the assistant changed the project.
import { useEditorStore } from '../model/editorStore';
import { isLockedStatus } from '../model/manuscript';

const reloads = new Set<() => void>();

/** The workspace and story-bible stores register how they reload their lists; answers the removal. */
export function registerProjectDataReload(reload: () => void): () => void {
  reloads.add(reload);
  return () => reloads.delete(reload);
}

/** Reloads the workspace (books, chapters, scenes) and the story-bible lists. */
export function reloadProjectData(): void {
  for (const reload of reloads) {
    try {
      reload();
    } catch (error) {
      console.error('Failed to reload project data:', error);
    }
  }
}

/** Reopens the editor's book, keeping its scene, after a scene was written anew. */
export function reopenEditorBook(projectId: string): void {
  const editor = useEditorStore.getState();
  if (editor.projectId === projectId && editor.bookId) void editor.openBook(projectId, editor.bookId, { preserveScene: true });
}

/** Reloads one scene's text when the editor holds it. */
export function refreshEditorScene(projectId: string, sceneId: string): void {
  const editor = useEditorStore.getState();
  if (editor.projectId === projectId && editor.sceneContents[sceneId]) void editor.refreshSceneContent(projectId, sceneId);
}

/** Whether the book open in the editor is finished, so prose may not change. */
export function editorBookLocked(): boolean {
  return isLockedStatus(useEditorStore.getState().book?.status);
}
