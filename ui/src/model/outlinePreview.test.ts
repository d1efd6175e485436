import { describe, expect, it } from 'vitest';
import { previewColumns, previewSceneBadge, previewSummary, type OutlinePreview, type PreviewChapter, type PreviewScene } from './outlinePreview';

const sceneOf = (change: string, changes: Partial<PreviewScene> = {}): PreviewScene => ({ id: `s-${change}-${Math.random()}`, synopsis: '', word_count: 0, change, ...changes });
const chapterOf = (change: string, scenes: PreviewScene[] = [], changes: Partial<PreviewChapter> = {}): PreviewChapter => ({ id: `c-${Math.random()}`, name: '', chapter_type: 'regular', summary: '', change, scenes, ...changes });
const preview = (chapters: PreviewChapter[]): OutlinePreview => ({ book_id: 'b1', operations: [], chapters });

describe('the outline preview', () => {
  it.each([
    ['No changes', [chapterOf('unchanged', [sceneOf('unchanged')])]],
    ['1 chapter added, 2 scenes updated', [chapterOf('added'), chapterOf('unchanged', [sceneOf('updated'), sceneOf('updated')])]],
    ['2 chapters removed, 1 chapter updated', [chapterOf('removed'), chapterOf('removed'), chapterOf('updated')]],
    ['1 scene added, 1 scene removed, 1 scene moved', [chapterOf('unchanged', [sceneOf('added'), sceneOf('removed'), sceneOf('moved_in'), sceneOf('moved_out')])]],
  ])('reads "%s"', (text, chapters) => {
    expect(previewSummary(preview(chapters))).toBe(text);
  });

  it('labels columns BP and C{k}, counting regular chapters that stay', () => {
    const columns = previewColumns(
      preview([
        chapterOf('unchanged', [], { chapter_type: 'front_matter', name: 'Pages' }),
        chapterOf('removed', [], { name: 'Old' }),
        chapterOf('added', [sceneOf('added'), sceneOf('moved_out'), sceneOf('removed')]),
        chapterOf('updated', [], { name: 'Storm' }),
      ]),
    );
    expect(columns.map((c) => [c.label, c.name, c.badge, c.count])).toEqual([
      ['BP', 'Book Pages', null, 0],
      ['C1', 'Old', 'Removing', 0],
      ['C1', 'Chapter 1', 'New', 1],
      ['C2', 'Storm', 'Updated', 0],
    ]);
  });

  it('badges ghost cards by their change', () => {
    expect(previewSceneBadge(sceneOf('moved_in', { moved_from: 'C2' }))).toBe('Moved from C2');
    expect(previewSceneBadge(sceneOf('moved_in', { moved_from: '' }))).toBe('Moved from ?');
    expect(previewSceneBadge(sceneOf('moved_out'))).toBe('Moved away');
    expect(previewSceneBadge(sceneOf('unchanged'))).toBeNull();
  });
});
