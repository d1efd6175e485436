// What the chat panel asks the editor to do after the assistant changed a scene. The lists of the project
// load again on the back end's notice of what changed (model/projectChanges.ts).
import { isLockedStatus } from '../model/manuscript';
import { editorBook, editorBookId, editorProjectId, heldSceneContent, openBook, refreshSceneContent } from '../model/editorActions';

/** Reopens the editor's book, keeping its scene, after a scene was written anew. */
export function reopenEditorBook(projectId: string): void {
  const bookId = editorBookId();
  if (editorProjectId() === projectId && bookId) void openBook(projectId, bookId, { preserveScene: true });
}

/** Reloads one scene's text when the editor holds it. */
export function refreshEditorScene(projectId: string, sceneId: string): void {
  if (editorProjectId() === projectId && heldSceneContent(sceneId)) void refreshSceneContent(projectId, sceneId);
}

/** Whether the book open in the editor is finished, so prose may not change. */
export function editorBookLocked(): boolean {
  return isLockedStatus(editorBook()?.status);
}
