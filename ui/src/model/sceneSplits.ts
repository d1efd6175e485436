// Scenes made in the Editor: a new scene at a position, Append Scene, and Split at Cursor or around the
// selection, which moves the notes anchored in the later parts to the new scenes.
import { errorMessage } from '../ipc';
import { collectAnchorIds, renameAnchor } from './noteAnchors';
import { fragmentHtml } from './chapterDocument';
import * as api from './editorApi';
import { chapterScenes, insertScenes, withWordCounts, type EditorAccess } from './editorState';
import type { SaveRhythm } from './editorSaveRhythm';
import { isLockedStatus, type Scene } from './manuscript';
import { bestEffort } from '../base/bestEffort';
import {
  addReaderNote,
  deleteManuscript,
  deleteReaderNote,
  deleteScene,
  getNotesForScene,
  insertSceneAt,
  updateScene,
} from '../ipc/calls';
import { flatKeys } from '../ipc/flatKeys';
import { sceneFields } from './workspaceApi';

/** Drops empty paragraphs at the end of an earlier part, keeping one at least. */
function trimTrailingEmpty(html: string): string {
  let result = html;
  while (result.endsWith('<p></p>') && result.length > '<p></p>'.length) result = result.slice(0, -'<p></p>'.length);
  return result || '<p></p>';
}

function trimLeadingEmpty(html: string): string {
  let result = html;
  while (result.startsWith('<p></p>') && result.length > '<p></p>'.length) result = result.slice('<p></p>'.length);
  return result || '<p></p>';
}

const isEmptyPart = (html: string) => html === '' || html === '<p></p>';

const hasAssignments = (scene: Scene) =>
  (scene.character_ids && scene.character_ids !== '[]') ||
  (scene.item_ids && scene.item_ids !== '[]') ||
  scene.pov_character_id ||
  scene.location_id ||
  scene.event_id ||
  (scene.tags && scene.tags !== '[]');

/** The Editor's scene adding and splitting. */
export function createSceneSplits({ get, set }: EditorAccess, rhythm: SaveRhythm) {
  async function addSceneAtPosition(projectId: string, chapterId: string, position: number): Promise<Scene | null> {
    try {
      const scene = await insertSceneAt({ projectId, chapterId, position });
      set((state) => ({
        scenes: insertScenes(state.scenes, chapterId, position, [scene]),
        sceneContents: {
          ...state.sceneContents,
          [scene.id]: { sceneId: scene.id, chapterId, manuscriptPath: scene.manuscript_path, content: '' },
        },
      }));
      return scene;
    } catch (error) {
      set({ saveError: errorMessage(error) });
      return null;
    }
  }

  async function appendScene() {
    await rhythm.whenBuilt();
    const state = get();
    const projectId = state.projectId;
    if (!projectId || !state.activeChapterId || isLockedStatus(state.book?.status)) return;
    if (!(await rhythm.saveBeforeLeaving())) return;
    const count = chapterScenes(get(), state.activeChapterId).length;
    // The chapter is shown again as soon as the new scene joins the list, so the caret's goal comes first.
    set({ cursorIntent: { kind: 'last' } });
    const scene = await addSceneAtPosition(projectId, state.activeChapterId, count);
    if (scene) set({ activeSceneId: scene.id });
    else set({ cursorIntent: { kind: 'keep' } });
  }

  async function splitAtSelection() {
    // Positions are read from the whole chapter, once all its scenes are in.
    await rhythm.whenBuilt();
    const state = get();
    const projectId = state.projectId;
    const editor = rhythm.currentEditor();
    if (!editor || !projectId || !state.activeChapterId || isLockedStatus(state.book?.status)) return;
    const doc = editor.state.doc;
    const { from, to, empty } = editor.state.selection;
    const size = doc.content.size;
    if (!empty && from <= 1 && to >= size - 1) return;
    const scenes = chapterScenes(state, state.activeChapterId);
    const breaks: Array<{ id: string; pos: number; end: number }> = [];
    doc.forEach((node, offset) => {
      if (node.type.name === 'sceneBreak') breaks.push({ id: String(node.attrs.sceneId), pos: offset, end: offset + node.nodeSize });
    });
    const before = breaks.filter((b) => b.end <= from);
    const sourceId = before.length ? before[before.length - 1].id : scenes[0].id;
    const index = scenes.findIndex((scene) => scene.id === sourceId);
    if (index < 0) return;
    const sceneFrom = before.length ? before[before.length - 1].end : 0;
    const sceneTo = breaks.find((b) => b.pos >= to)?.pos ?? size;
    // Positions are read before the save; a save does not change the document.
    if (!(await rhythm.saveBeforeLeaving())) return;
    const html = (a: number, b: number) => (b > a ? sliceHtml(a, b) : '');
    const chapterId = state.activeChapterId;
    let created: Scene | null;
    if (!empty) {
      const partBefore = trimTrailingEmpty(html(sceneFrom, from));
      const selected = trimLeadingEmpty(trimTrailingEmpty(html(from, to)));
      const after = trimLeadingEmpty(html(to, sceneTo));
      created = isEmptyPart(after)
        ? await splitSceneContent(projectId, chapterId, index + 1, sourceId, partBefore, selected)
        : await splitSceneAroundSelection(projectId, chapterId, index + 1, sourceId, partBefore, selected, after);
    } else {
      if (from <= 1) return;
      if (from >= size - 1) {
        created = await addSceneAtPosition(projectId, chapterId, index + 1);
      } else {
        const partBefore = trimTrailingEmpty(html(sceneFrom, from));
        const after = trimLeadingEmpty(html(from, sceneTo));
        created = isEmptyPart(after)
          ? await addSceneAtPosition(projectId, chapterId, index + 1)
          : await splitSceneContent(projectId, chapterId, index + 1, sourceId, partBefore, after);
      }
    }
    if (created) set({ activeSceneId: created.id, cursorIntent: { kind: 'keep' } });
  }

  function splitSceneContent(projectId: string, chapterId: string, position: number, sourceSceneId: string, beforeHtml: string, afterHtml: string) {
    return splitInto(projectId, chapterId, position, sourceSceneId, beforeHtml, [afterHtml], '[splitSceneContent] Failed to migrate note');
  }

  function splitSceneAroundSelection(
    projectId: string,
    chapterId: string,
    position: number,
    sourceSceneId: string,
    beforeHtml: string,
    selectedHtml: string,
    afterHtml: string,
  ) {
    return splitInto(
      projectId,
      chapterId,
      position,
      sourceSceneId,
      beforeHtml,
      [selectedHtml, afterHtml],
      '[splitSceneAroundSelection] Failed to migrate note',
    );
  }

  /** The document's HTML between two positions, as whole blocks. */
  function sliceHtml(from: number, to: number): string {
    return fragmentHtml(rhythm.currentEditor()!.schema, rhythm.currentEditor()!.state.doc.slice(from, to).content);
  }

  /**
   * Creates one scene per later part after the source, copying its assignments, then moves the notes
   * anchored in each part and writes the new files; the source is shortened last, so a failure part-way
   * leaves the whole text in the source.
   */
  async function splitInto(
    projectId: string,
    chapterId: string,
    position: number,
    sourceSceneId: string,
    beforeHtml: string,
    parts: string[],
    failureLog: string,
  ): Promise<Scene | null> {
    const source = get().scenes.find((scene) => scene.id === sourceSceneId);
    if (!source) return null;
    try {
      const needsNotes = parts.some((part) => collectAnchorIds(part).size > 0);
      const notes = needsNotes ? await bestEffort('moving the notes of a split', getNotesForScene({ projectId, sceneId: sourceSceneId }), []) : [];
      const created: Scene[] = [];
      for (let index = 0; index < parts.length; index += 1) {
        created.push(await insertSceneAt({ projectId, chapterId, position: position + index }));
      }
      if (hasAssignments(source)) {
        for (const scene of created) {
          await updateScene({ projectId, id: scene.id, ...flatKeys(sceneFields(source)), synopsis: '', outlineNotes: '' });
        }
      }
      const keptInSource = collectAnchorIds(beforeHtml);
      const moved: string[] = [];
      const texts = [...parts];
      for (let index = 0; index < parts.length; index += 1) {
        const anchored = collectAnchorIds(texts[index]);
        for (const note of notes.filter((n) => anchored.has(n.id))) {
          try {
            const copy = await addReaderNote({ projectId, sceneId: created[index].id, noteType: note.note_type, color: note.color, content: note.content, anchorText: note.anchor_text, anchorOffset: note.anchor_offset, anchorLength: note.anchor_length });
            texts[index] = renameAnchor(texts[index], note.id, copy.id);
            if (!keptInSource.has(note.id)) moved.push(note.id);
          } catch (error) {
            console.error(failureLog, error);
          }
        }
        await api.writeManuscript(projectId, created[index].manuscript_path, texts[index], '');
      }
      try {
        await api.writeManuscript(projectId, source.manuscript_path, beforeHtml, get().sceneContents[sourceSceneId]?.content ?? '');
      } catch (error) {
        // The source was not shortened (saved elsewhere, say): the new scenes go again, so no text is twice.
        for (const scene of created) {
          await bestEffort('removing a scene of a refused split', deleteScene({ projectId, id: scene.id, chapterId }));
          if (scene.manuscript_path) await bestEffort('removing the file of a refused split', deleteManuscript({ projectId, manuscriptPath: scene.manuscript_path }));
        }
        throw error;
      }
      for (const id of moved) await deleteReaderNote({ projectId, id }).catch((error) => console.error(failureLog, error));
      rhythm.shown.set(sourceSceneId, beforeHtml);
      created.forEach((scene, index) => rhythm.shown.set(scene.id, texts[index]));
      set((state) => {
        const sceneContents = { ...state.sceneContents, [sourceSceneId]: { ...state.sceneContents[sourceSceneId], content: beforeHtml } };
        created.forEach((scene, index) => {
          sceneContents[scene.id] = { sceneId: scene.id, chapterId, manuscriptPath: scene.manuscript_path, content: texts[index] };
        });
        const scenes = withWordCounts(
          insertScenes(state.scenes, chapterId, position, created).map((scene) =>
            scene.id === sourceSceneId && scene.synopsis.trim() !== '' ? { ...scene, synopsis_stale: true } : scene,
          ),
          [[sourceSceneId, beforeHtml], ...created.map((scene, index): [string, string] => [scene.id, texts[index]])],
        );
        return { scenes, sceneContents, hasDirtyEdits: false, saveError: null };
      });
      return created[0];
    } catch (error) {
      set({ saveError: errorMessage(error) });
      return null;
    }
  }

  return { addSceneAtPosition, appendScene, splitAtSelection, splitSceneContent, splitSceneAroundSelection };
}
