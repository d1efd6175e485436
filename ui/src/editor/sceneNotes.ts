// Deleting a note from the Editor's panel: the note, then its anchor in the held scene text.
import { storeOrShow } from '../base/failureNotices';
import { heldSceneContent, markEditorDirty, replaceSceneContent } from '../model/editorActions';
import { removeAnchor } from '../model/noteAnchors';
import { deleteNote } from '../model/readerApi';
import type { ReaderNote } from '../model/readerNotes';

/** The anchor goes only once the note is gone, so a failed delete leaves both (shown, with Retry). */
export function removeSceneNote(projectId: string, note: ReaderNote, afterwards: () => void): Promise<boolean> {
  return storeOrShow('the deletion of the note', async () => {
    await deleteNote(projectId, note.id);
    const held = heldSceneContent(note.scene_id);
    if (held) {
      replaceSceneContent(note.scene_id, removeAnchor(held.content, note.id));
      markEditorDirty();
    }
    afterwards();
  });
}
