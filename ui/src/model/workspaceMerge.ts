// Merging scenes of one chapter into the first of them: texts joined, notes moved with their anchors, the
// scene fields combined, the other scenes deleted.
import { bestEffort } from '../base/bestEffort';
import { writeManuscript } from './editorApi';
import type { Scene } from './manuscript';
import { renameAnchor } from './noteAnchors';
import * as notesApi from './readerApi';
import * as api from './workspaceApi';
import { patchCopies } from './workspaceCopies';
import { jsonList } from './workspaceData';
import { isBlank, type MergeOverrides } from './workspaceState';

const STALE_MERGE = 'A scene of the merge was saved elsewhere after it was read, so nothing was merged. Open the chapter again, then merge.';

/** Keeps the unions of JSON lists in the order of first occurrence. */
function unionLists(lists: string[]): string {
  const seen: string[] = [];
  for (const list of lists) for (const entry of jsonList(list)) if (!seen.includes(entry)) seen.push(entry);
  return JSON.stringify(seen);
}

/** Stores the merge of `scenes` (in their order, the first the target); throws when a step fails. */
export async function storeMerge(projectId: string, scenes: Scene[], overrides: MergeOverrides): Promise<void> {
  const [target, ...others] = scenes;
  // Every file is read before anything changes: one that cannot be read stops the merge.
  const texts: string[] = [];
  for (const scene of scenes) texts.push(scene.manuscript_path ? await api.readManuscript(projectId, scene.manuscript_path) : '');
  const notes = [];
  for (const scene of others) notes.push(...(await notesApi.getNotesForScene(projectId, scene.id)));
  // The merged scenes' notes move to the target under new ids, their anchors renamed with them.
  let joined = texts.filter((text) => !isBlank(text)).join('\n');
  const moved: string[] = [];
  const copies: string[] = [];
  try {
    for (const note of notes) {
      const copy = await notesApi.addNote(projectId, target.id, note.note_type, note.color, note.content, note.anchor_text, note.anchor_offset, note.anchor_length);
      copies.push(copy.id);
      joined = renameAnchor(joined, note.id, copy.id);
      moved.push(note.id);
    }
    // The scenes that go must still hold what was read, or their newer words would go with them.
    for (const [index, scene] of others.entries()) {
      if (scene.manuscript_path && (await api.readManuscript(projectId, scene.manuscript_path)) !== texts[index + 1]) throw STALE_MERGE;
    }
    await writeManuscript(projectId, target.manuscript_path, joined, texts[0]);
  } catch (error) {
    // Nothing was written: the copies go again and the merged scenes keep their own notes.
    for (const id of copies) await bestEffort('removing a note copy of a refused merge', notesApi.deleteNote(projectId, id));
    throw error;
  }
  const synopsis = scenes.map((s) => s.synopsis.trim()).filter(Boolean).join(' | ');
  const pick = <K extends keyof MergeOverrides>(key: K, fallback: NonNullable<MergeOverrides[K]> | null) =>
    overrides[key] !== undefined ? overrides[key] : fallback;
  await api.updateScene(projectId, target.id, {
    synopsis,
    outline_notes: target.outline_notes,
    event_position: target.event_position,
    pov_character_id: pick('pov_character_id', target.pov_character_id) as string | null,
    location_id: pick('location_id', target.location_id) as string | null,
    event_id: pick('event_id', target.event_id) as string | null,
    scene_type: (pick('scene_type', target.scene_type) as string | null) ?? 'none',
    character_ids: unionLists(scenes.map((s) => s.character_ids)),
    item_ids: unionLists(scenes.map((s) => s.item_ids)),
    tags: unionLists(scenes.map((s) => s.tags)),
  });
  if (synopsis) void bestEffort("the merged scene's outdated-synopsis mark", api.setSynopsisStale(projectId, target.id, true));
  for (const id of moved) await notesApi.deleteNote(projectId, id);
  for (const scene of others) {
    await api.deleteScene(projectId, scene.id, scene.chapter_id);
    patchCopies((data) => ({ scenes: data.scenes.filter((s) => s.id !== scene.id) }));
  }
}
