// What a drop on the board does, decided from the held manuscript alone.
import type { Chapter, Scene } from '../model/manuscript';
import { isFrontMatterChapter, isLocked } from '../model/workspaceData';

export type DragItem = { type: 'scene'; id: string } | { type: 'chapter'; id: string };
/** What the pointer is over: a scene card, a chapter column or a column's drop zone (both by chapter id). */
/** On a scene card, `after` tells the card's half under the pointer: the lower half places the scene below it. */
export type DropTarget = { type: 'scene'; id: string; after?: boolean } | { type: 'chapter'; id: string } | { type: 'zone'; id: string };

export type DropOutcome =
  | { kind: 'none' }
  /** A drop the rules forbid, with the text that tells the author why. */
  | { kind: 'refused'; reason: string }
  | { kind: 'reorderChapters'; chapterIds: string[] }
  | { kind: 'reorderScenes'; chapterId: string; sceneIds: string[] }
  | { kind: 'moveScene'; sceneId: string; targetChapterId: string; position: number };

const NONE: DropOutcome = { kind: 'none' };
const refused = (reason: string): DropOutcome => ({ kind: 'refused', reason });
export const LAST_SCENE_REFUSAL = 'Cannot move the last scene out of a chapter';
export const KIND_REFUSAL = 'Cannot move scenes between front matter and regular chapters';
export const FRONT_MATTER_REFUSAL = 'Front matter must remain the first chapter';
const lockRefusal = (status: string) => `Book is locked (status: ${status}). Change the status to edit.`;
const bySortOrder = <T extends { sort_order: number }>(a: T, b: T) => a.sort_order - b.sort_order;

function moved<T>(list: T[], from: number, to: number): T[] {
  const next = [...list];
  const [item] = next.splice(from, 1);
  next.splice(to, 0, item);
  return next;
}

/**
 * The outcome of dropping `active` on `over` within one book: `chapters` are the book's chapters and `scenes`
 * their scenes, `status` the book's status. A locked book, the front matter's column, a scene changing kind of
 * chapter and the only scene of a chapter leaving it are refused with their reason; a drop that would change
 * nothing gives nothing.
 */
export function dropOutcome(
  active: DragItem,
  over: DropTarget | null,
  chapters: Chapter[],
  scenes: Scene[],
  status: string,
): DropOutcome {
  if (!over) return NONE;
  if (isLocked(status)) return refused(lockRefusal(status));
  const chapterOfTarget = (): Chapter | undefined => {
    if (over.type === 'scene') {
      const scene = scenes.find((candidate) => candidate.id === over.id);
      return chapters.find((chapter) => chapter.id === scene?.chapter_id);
    }
    return chapters.find((chapter) => chapter.id === over.id);
  };
  const target = chapterOfTarget();
  if (!target) return NONE;

  if (active.type === 'chapter') {
    const source = chapters.find((chapter) => chapter.id === active.id);
    if (!source || source.id === target.id) return NONE;
    if (isFrontMatterChapter(source) || isFrontMatterChapter(target)) return refused(FRONT_MATTER_REFUSAL);
    const ordered = [...chapters].sort(bySortOrder);
    const regular = ordered.filter((chapter) => !isFrontMatterChapter(chapter));
    const reordered = moved(
      regular,
      regular.findIndex((chapter) => chapter.id === source.id),
      regular.findIndex((chapter) => chapter.id === target.id),
    );
    // The front matter keeps its own place; the regular chapters fill the others in their new order.
    let next = 0;
    const chapterIds = ordered.map((chapter) => (isFrontMatterChapter(chapter) ? chapter.id : reordered[next++].id));
    return { kind: 'reorderChapters', chapterIds };
  }

  const scene = scenes.find((candidate) => candidate.id === active.id);
  if (!scene) return NONE;
  const source = chapters.find((chapter) => chapter.id === scene.chapter_id);
  if (!source) return NONE;
  const own = scenes.filter((candidate) => candidate.chapter_id === source.id).sort(bySortOrder);

  if (target.id === source.id) {
    if (over.type !== 'scene' || over.id === scene.id) return NONE;
    const from = own.findIndex((candidate) => candidate.id === scene.id);
    let order: Scene[];
    if (over.after === undefined) order = moved(own, from, own.findIndex((candidate) => candidate.id === over.id));
    else {
      // Above or below the card, as the insertion line showed it.
      order = own.filter((candidate) => candidate.id !== scene.id);
      const at = order.findIndex((candidate) => candidate.id === over.id) + (over.after ? 1 : 0);
      order.splice(at, 0, scene);
    }
    const sceneIds = order.map((candidate) => candidate.id);
    if (sceneIds.every((id, index) => id === own[index].id)) return NONE;
    return { kind: 'reorderScenes', chapterId: source.id, sceneIds };
  }

  if (isFrontMatterChapter(source) !== isFrontMatterChapter(target)) return refused(KIND_REFUSAL);
  if (own.length <= 1) return refused(LAST_SCENE_REFUSAL);
  const theirs = scenes.filter((candidate) => candidate.chapter_id === target.id);
  if (over.type === 'scene') {
    const onto = theirs.find((candidate) => candidate.id === over.id);
    if (onto) return { kind: 'moveScene', sceneId: scene.id, targetChapterId: target.id, position: onto.sort_order + (over.after ? 1 : 0) };
  }
  const end = theirs.reduce((highest, candidate) => Math.max(highest, candidate.sort_order + 1), 0);
  return { kind: 'moveScene', sceneId: scene.id, targetChapterId: target.id, position: end };
}
