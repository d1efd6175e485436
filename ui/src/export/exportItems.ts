// The reading order of an export: front matter pages, the chapters, then the back matter pages.
import type { ExportChapter, ExportScene } from './types';

const BACK_MATTER_KINDS = ['epilogue', 'acknowledgements', 'afterword', 'appendix', 'glossary', 'about_author'];

export type ExportItem = { kind: 'matter'; scene: ExportScene } | { kind: 'chapter'; chapter: ExportChapter };

function isBackMatterKind(sceneType: string): boolean {
  return BACK_MATTER_KINDS.includes(sceneType);
}

/** Only the first front matter chapter gives pages; a later one is left out. */
export function orderExportItems(chapters: ExportChapter[]): ExportItem[] {
  const matter = chapters.find((chapter) => chapter.chapter_type === 'front_matter');
  const pages = (back: boolean): ExportItem[] =>
    (matter?.scenes ?? [])
      .filter((scene) => isBackMatterKind(scene.scene_type) === back && scene.html.trim() !== '')
      .map((scene) => ({ kind: 'matter', scene }));
  const body: ExportItem[] = chapters
    .filter((chapter) => chapter.chapter_type !== 'front_matter')
    .map((chapter) => ({ kind: 'chapter', chapter }));
  return [...pages(false), ...body, ...pages(true)];
}
