// The assistant's outline preview as the board shows it: the summary line and the ghost columns.

export interface PreviewScene {
  id: string;
  synopsis: string;
  old_synopsis?: string | null;
  word_count: number;
  change: string;
  moved_from?: string | null;
}

/** A chapter of an outline preview, with what the change does to it. */
export interface PreviewChapter {
  id: string;
  name: string;
  chapter_type: string;
  summary: string;
  change: string;
  scenes: PreviewScene[];
}

/** An outline the assistant proposes for a book. */
export interface OutlinePreview {
  book_id: string;
  operations: unknown[];
  summary?: string;
  chapters: PreviewChapter[];
}

const counted = (n: number, noun: string, what: string) => `${n} ${noun}${n > 1 ? 's' : ''} ${what}`;

/** "1 chapter added, 2 scenes updated"; moved counts the scenes moved in; "No changes" when nothing changes. */
export function previewSummary(preview: OutlinePreview): string {
  const chapters = (change: string) => preview.chapters.filter((chapter) => chapter.change === change).length;
  const scenes = (change: string) =>
    preview.chapters.reduce((sum, chapter) => sum + chapter.scenes.filter((scene) => scene.change === change).length, 0);
  const parts: Array<[number, string, string]> = [
    [chapters('added'), 'chapter', 'added'],
    [chapters('removed'), 'chapter', 'removed'],
    [chapters('updated'), 'chapter', 'updated'],
    [scenes('added'), 'scene', 'added'],
    [scenes('removed'), 'scene', 'removed'],
    [scenes('updated'), 'scene', 'updated'],
    [scenes('moved_in'), 'scene', 'moved'],
  ];
  const text = parts.filter(([n]) => n > 0).map(([n, noun, what]) => counted(n, noun, what));
  return text.length > 0 ? text.join(', ') : 'No changes';
}

/** A chapter column of the preview board. */
export interface PreviewColumn {
  chapter: PreviewChapter;
  label: string;
  name: string;
  badge: string | null;
  count: number;
  frontMatter: boolean;
}

const CHAPTER_BADGES: Record<string, string> = { added: 'New', removed: 'Removing' };

/** The preview board's columns: front matter unnumbered, the other chapters counted. */
export function previewColumns(preview: OutlinePreview): PreviewColumn[] {
  let regular = 0;
  return preview.chapters.map((chapter) => {
    const frontMatter = chapter.chapter_type === 'front_matter';
    if (!frontMatter && chapter.change !== 'removed') regular += 1;
    const number = Math.max(regular, 1);
    return {
      chapter,
      frontMatter,
      label: frontMatter ? 'BP' : `C${number}`,
      name: frontMatter ? 'Book Pages' : chapter.name || `Chapter ${number}`,
      badge: chapter.change === 'unchanged' ? null : (CHAPTER_BADGES[chapter.change] ?? 'Updated'),
      count: chapter.scenes.filter((scene) => scene.change !== 'removed' && scene.change !== 'moved_out').length,
    };
  });
}

/** The badge of a ghost card: "New", "Moved from C2", "Moved away" and so on. */
export function previewSceneBadge(scene: PreviewScene): string | null {
  switch (scene.change) {
    case 'unchanged':
      return null;
    case 'added':
      return 'New';
    case 'updated':
      return 'Updated';
    case 'removed':
      return 'Removing';
    case 'moved_in':
      return `Moved from ${scene.moved_from || '?'}`;
    case 'moved_out':
      return 'Moved away';
    default:
      return scene.change;
  }
}
