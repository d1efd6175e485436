// What the chat panel asks the editor to do after the assistant changed a scene. The lists of the project
// load again on the back end's notice of what changed (model/projectChanges.ts).
import { useEditorStore } from '../model/editorStore';
import { isLockedStatus } from '../model/manuscript';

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
