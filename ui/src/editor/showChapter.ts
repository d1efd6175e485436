// Puts the active chapter into the editor, assembled from the held scene texts, without counting as an edit.
import type { Editor } from '@tiptap/core';
import { sanitizeSceneHtml } from '../base/sanitize';
import { assembleChapter, parseDocument, splitChapter, unreadableSceneHtml, withoutEditorOnly } from '../model/chapterDocument';
import { chapterScenes, isFrontMatter, recordShownScenes } from '../model/editorStore';
import { CHAPTER_REPLACE } from './extensions';
import { heldEditor } from '../model/editorActions';

/** Answers false when there is no chapter to show. */
export function showChapter(editor: Editor): boolean {
  const state = heldEditor();
  const chapter = state.chapters.find((c) => c.id === state.activeChapterId);
  const scenes = chapterScenes(state, state.activeChapterId);
  if (!chapter || scenes.length === 0) return false;
  const contents: Record<string, string> = {};
  for (const scene of scenes) {
    const held = state.sceneContents[scene.id];
    contents[scene.id] = held?.unreadable
      ? unreadableSceneHtml(held.manuscriptPath, held.unreadable)
      : withoutEditorOnly(sanitizeSceneHtml(held?.content ?? ''));
  }
  const doc = parseDocument(editor.schema, assembleChapter(scenes, contents, isFrontMatter(chapter)));
  editor.view.dispatch(
    editor.state.tr
      .replaceWith(0, editor.state.doc.content.size, doc.content)
      .setMeta(CHAPTER_REPLACE, true)
      .setMeta('addToHistory', false)
      .setMeta('preventUpdate', true),
  );
  recordShownScenes(splitChapter(editor.state.doc, scenes[0].id));
  return true;
}
