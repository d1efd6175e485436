// The Workspace's pure rules: scene statuses, zoom steps, labels, estimates, initials and the word target.
import type { Chapter, Scene, WorkspaceData } from './manuscript';

/** A scene status: its value, label, icon and colour. */
export interface StatusInfo {
  value: string;
  label: string;
  icon: string;
  color: string;
}

const SCENE_STATUSES: StatusInfo[] = [
  { value: 'draft', label: 'Draft', icon: 'icon-pen', color: '#60a5fa' },
  { value: 'modified', label: 'Needs Review', icon: 'icon-eye', color: '#fbbf24' },
  { value: 'ai_updated', label: 'AI Edited', icon: 'icon-ai', color: '#ec48e4' },
  { value: 'clean', label: 'Reviewed', icon: 'icon-ok', color: '#4ade80' },
];

/** A status's entry; an unknown value takes the first status's. */
export const statusInfo = (value: string): StatusInfo =>
  SCENE_STATUSES.find((status) => status.value === value) ?? SCENE_STATUSES[0];

/** The order in which a status bar draws its segments. */
export const STATUS_BAR_ORDER = ['clean', 'ai_updated', 'draft', 'modified'];

/** One segment of a status bar. */
export interface StatusSegment {
  status: StatusInfo;
  count: number;
  percent: number;
}

/** The status bar's segments of the scenes, in bar order, without empty ones. */
export function statusSegments(scenes: Pick<Scene, 'status'>[]): StatusSegment[] {
  if (scenes.length === 0) return [];
  return STATUS_BAR_ORDER.map((value) => {
    const count = scenes.filter((scene) => scene.status === value).length;
    return { status: statusInfo(value), count, percent: (count / scenes.length) * 100 };
  }).filter((segment) => segment.count > 0);
}

/** "Reviewed: 50%, Draft: 50%": the status bar's tooltip. */
export const statusBarTitle = (segments: StatusSegment[]) =>
  segments.map((segment) => `${segment.status.label}: ${Math.round(segment.percent)}%`).join(', ');

const ZOOM_MIN = 1;
const ZOOM_MAX = 3;
const ZOOM_STEP = 0.2;

/** One zoom step in (+1) or out (-1), kept between 1 and 3 and rounded to two decimals. */
export function stepZoom(zoom: number, direction: 1 | -1): number {
  const next = Math.round((zoom + direction * ZOOM_STEP) * 100) / 100;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, next));
}

/** A stored zoom, or the smallest when it is out of range. */
export function readZoom(text: string | null): number {
  const value = Number(text);
  return Number.isFinite(value) && value >= ZOOM_MIN && value <= ZOOM_MAX ? value : ZOOM_MIN;
}

/** The width of a board column at a zoom. */
export const columnWidth = (zoom: number) => Math.round(260 * zoom) + 24;

/** Whether the chapter is front matter. */
export const isFrontMatterChapter = (chapter: Pick<Chapter, 'chapter_type'> | undefined) => chapter?.chapter_type === 'front_matter';

const bySortOrder = <T extends { sort_order: number }>(a: T, b: T) => a.sort_order - b.sort_order;

/** A book's chapters in their order. */
export function chaptersOf(data: Pick<WorkspaceData, 'chapters'>, bookId: string): Chapter[] {
  return data.chapters.filter((chapter) => chapter.book_id === bookId).sort(bySortOrder);
}

// The held scene lists never change in place, so each one is grouped by chapter once, however many ask.
const grouped = new WeakMap<Scene[], Map<string, Scene[]>>();

function scenesByChapter(scenes: Scene[]): Map<string, Scene[]> {
  let groups = grouped.get(scenes);
  if (!groups) {
    groups = new Map();
    for (const scene of scenes) {
      const list = groups.get(scene.chapter_id);
      if (list) list.push(scene);
      else groups.set(scene.chapter_id, [scene]);
    }
    for (const list of groups.values()) list.sort(bySortOrder);
    grouped.set(scenes, groups);
  }
  return groups;
}

/** A chapter's scenes by `sort_order` (equal places in the list's order), as a list of the caller's own. */
export function scenesOf(data: Pick<WorkspaceData, 'scenes'>, chapterId: string): Scene[] {
  return [...(scenesByChapter(data.scenes).get(chapterId) ?? [])];
}

/** "BP" for the front matter, else "C" and the position among the book's other chapters. */
export function chapterLabel(chapter: Chapter, bookChapters: Chapter[]): string {
  if (isFrontMatterChapter(chapter)) return 'BP';
  const regular = bookChapters.filter((candidate) => !isFrontMatterChapter(candidate));
  return `C${regular.findIndex((candidate) => candidate.id === chapter.id) + 1}`;
}

/** The name a chapter is shown by: its own, else "Book Pages" for the front matter and "Chapter {n}" for the
 *  others, so a new chapter reads the same on the board, in the outline and in the Editor. */
export function chapterName(chapter: Chapter, bookChapters: Chapter[]): string {
  if (chapter.name) return chapter.name;
  return isFrontMatterChapter(chapter) ? 'Book Pages' : `Chapter ${chapterLabel(chapter, bookChapters).slice(1)}`;
}

/** Position labels of the search: "C2", and "C2 S3" for the third scene of it ("S3" without its chapter). */
export function scenePositionLabel(data: Pick<WorkspaceData, 'chapters' | 'scenes'>, scene: Scene): string {
  const chapter = data.chapters.find((candidate) => candidate.id === scene.chapter_id);
  const position = scenesOf(data, scene.chapter_id).findIndex((candidate) => candidate.id === scene.id) + 1;
  if (!chapter) return `S${position}`;
  return `${chapterLabel(chapter, chaptersOf(data, chapter.book_id))} S${position}`;
}

/** "0" for no words, else "~" and the words over 250, rounded up. */
export function pageEstimate(words: number): string {
  if (words <= 0) return '0';
  return `~${Math.ceil(words / 250).toLocaleString()}`;
}

/** The plural ending: "s" unless the count is 1. */
export const plural = (count: number) => (count === 1 ? '' : 's');

/** First letters of the first and last word, or the first two letters of a one-word name. */
export function initials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  if (words.length === 1) return words[0].slice(0, 2).toUpperCase();
  return `${words[0][0]}${words[words.length - 1][0]}`.toUpperCase();
}

/** A JSON list of texts; anything else reads as empty. */
export function jsonList(text: string | null | undefined): string[] {
  if (!text) return [];
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === 'string' && entry !== '') : [];
  } catch {
    return [];
  }
}

/** The word target as typed: only a positive whole number is a target. */
export function parseTarget(text: string): number | null {
  const cleaned = text.replace(/[,\s]/g, '');
  if (!/^\d+$/.test(cleaned)) return null;
  const value = Number(cleaned);
  return Number.isSafeInteger(value) && value > 0 ? value : null;
}

/** How far a word count is to its target, capped at 100 %. */
export function targetProgress(words: number, target: number): { percent: number; text: string } {
  const percent = Math.min(100, Math.round((words / target) * 100));
  return { percent, text: `${percent}% of ${target.toLocaleString()}` };
}

/** The number of chapters "Add Multiple Chapters" adds: 1 to 100. */
export function chapterCount(text: string): number {
  const value = Math.floor(Number(text));
  if (!Number.isFinite(value) || value < 1) return 1;
  return Math.min(100, value);
}

/** Whether a book's status forbids changing it. */
export const isLocked = (status: string | undefined) => status === 'final' || status === 'published';
