// Puts the active chapter into the editor, assembled from the held scene texts, without counting as an edit.
// A long chapter goes in slices of whole scenes, so its first scenes paint before the rest are parsed; until
// the last slice is in, the chapter is "still building" and nothing compares the document with its scenes.
import type { Editor } from '@tiptap/core';
import type { Node as ProseNode } from '@tiptap/pm/model';
import { afterPaint } from '../base/idle';
import { sanitizeSceneHtml } from '../base/sanitize';
import { assembleScenes, parseDocument, splitChapter, unreadableSceneHtml, withoutEditorOnly } from '../model/chapterDocument';
import { chapterScenes, isFrontMatter, recordShownScenes, startBuilding } from '../model/editorStore';
import { CHAPTER_REPLACE } from './extensions';
import { heldEditor } from '../model/editorActions';
import type { Scene } from '../model/manuscript';

/**
 * About this much scene HTML goes into one slice (the first may hold more, to reach the scene asked for): a screenful
 * or two of prose, so the first paints at once and a later one never holds a key back for long. A page lays out all
 * of a slice in one go, and WebKit lays out prose whose spaces are kept (as the editor's are) several times slower
 * than other text.
 */
const SLICE_CHARS = 8_000;

/** The wait for a frame before the next slice, in a page that paints none. */
const HIDDEN_SLICE_WAIT_MS = 50;

const nextPaint = (next: () => void) => void afterPaint(next, HIDDEN_SLICE_WAIT_MS);

export interface ShowOptions {
  /** The scene that must be in the first slice; 'all' puts the whole chapter in at once. */
  upTo?: string | 'all';
  /** Schedules the next slice (after the next paint unless given). */
  schedule?: (next: () => void) => void;
  /** Most HTML per slice. */
  sliceChars?: number;
}

let building = 0;

/** Answers false when there is no chapter to show. */
export function showChapter(editor: Editor, options: ShowOptions = {}): boolean {
  const state = heldEditor();
  const chapter = state.chapters.find((c) => c.id === state.activeChapterId);
  const scenes = chapterScenes(state, state.activeChapterId);
  if (!chapter || scenes.length === 0) return false;
  const frontMatter = isFrontMatter(chapter);
  const contents: Record<string, string> = {};
  const sceneHtml = (scene: Scene) => {
    const held = state.sceneContents[scene.id];
    return held?.unreadable ? unreadableSceneHtml(held.manuscriptPath, held.unreadable) : withoutEditorOnly(sanitizeSceneHtml(held?.content ?? ''));
  };
  const sliceChars = options.sliceChars ?? SLICE_CHARS;
  // The end (exclusive) of the slice starting at `from`: at least one scene and those through `through`, then
  // whole scenes while they fit in the size.
  const sliceEnd = (from: number, through: number) => {
    let size = 0;
    let to = from;
    while (to < scenes.length) {
      const chars = (state.sceneContents[scenes[to].id]?.content ?? '').length;
      if (to > from && to > through && size + chars > sliceChars) break;
      contents[scenes[to].id] = sceneHtml(scenes[to]);
      size += chars;
      to += 1;
    }
    return to;
  };
  const slice = (from: number, to: number): ProseNode => parseDocument(editor.schema, assembleScenes(scenes, from, to, contents, frontMatter));
  const record = (doc: ProseNode, from: number) => recordShownScenes(splitChapter(doc, scenes[from].id));

  const generation = ++building;
  const through = options.upTo === 'all' ? scenes.length - 1 : Math.max(0, scenes.findIndex((s) => s.id === options.upTo));
  const firstEnd = sliceEnd(0, through);
  const first = slice(0, firstEnd);
  editor.view.dispatch(
    editor.state.tr
      .replaceWith(0, editor.state.doc.content.size, first.content)
      .setMeta(CHAPTER_REPLACE, true)
      .setMeta('addToHistory', false)
      .setMeta('preventUpdate', true),
  );
  record(first, 0);
  if (firstEnd === scenes.length) {
    // A build still running for an earlier show ends here.
    startBuilding()();
    return true;
  }

  const built = startBuilding();
  const schedule = options.schedule ?? nextPaint;
  const next = (from: number) => () => {
    if (generation !== building || editor.isDestroyed) return built();
    const to = sliceEnd(from, from);
    const part = slice(from, to);
    // Appended after what the author may have typed meanwhile; never undone, never counted as an edit.
    editor.view.dispatch(
      editor.state.tr
        .insert(editor.state.doc.content.size, part.content)
        .setMeta(CHAPTER_REPLACE, true)
        .setMeta('addToHistory', false)
        .setMeta('preventUpdate', true),
    );
    record(part, from);
    if (to === scenes.length) built();
    else schedule(next(to));
  };
  schedule(next(firstEnd));
  return true;
}
