// The wizard's six visible steps and the summary line of the chapters kept.
import { countProseWords } from '../base/wordCount';
import { excerptText, type ChapterEntry, type ImportStep } from './importStore';

export const WIZARD_STEPS: { label: string; steps: ImportStep[] }[] = [
  { label: 'Upload', steps: ['upload'] },
  { label: 'Structure', steps: ['structure'] },
  { label: 'Save', steps: ['creating', 'save'] },
  { label: 'Analyse', steps: ['extracting'] },
  { label: 'Review', steps: ['review'] },
  { label: 'Done', steps: ['done'] },
];

/** The position (from 0) of the visible step that shows `step`. */
export function visibleStepIndex(step: ImportStep): number {
  return WIZARD_STEPS.findIndex((entry) => entry.steps.includes(step));
}

const formatted = (count: number) => count.toLocaleString();

/** "3 chapters · 7 scenes · 12,400 words" over the included chapters. */
export function structureSummary(chapters: ChapterEntry[]): string {
  const kept = chapters.filter((chapter) => !chapter.excluded);
  const scenes = kept.reduce((sum, chapter) => sum + chapter.scenes.length, 0);
  const words = kept.reduce((sum, chapter) => sum + chapter.word_count, 0);
  return [
    `${formatted(kept.length)} ${kept.length === 1 ? 'chapter' : 'chapters'}`,
    `${formatted(scenes)} ${scenes === 1 ? 'scene' : 'scenes'}`,
    `${formatted(words)} words`,
  ].join(' · ');
}

/** The front matter's box title: where its text goes and how many words it holds. */
export function frontMatterLabel(text: string): string {
  const words = countProseWords(text);
  return `Front matter (kept on the book's Front Matter page) · ${formatted(words)} ${words === 1 ? 'word' : 'words'}`;
}

/** "…" after the first 200 characters of the front matter as text, line feeds shown as spaces. */
export function frontMatterExcerpt(text: string): string {
  const characters = Array.from(excerptText(text));
  const head = characters.slice(0, 200).join('').replace(/\n/g, ' ');
  return characters.length > 200 ? `${head}…` : head;
}
