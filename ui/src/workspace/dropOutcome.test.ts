import { describe, expect, it } from 'vitest';
import { dropOutcome, FRONT_MATTER_REFUSAL, KIND_REFUSAL, LAST_SCENE_REFUSAL, type DragItem, type DropTarget } from './dropOutcome';
import { sampleWorkspace } from '../test/workspaceData';

const { chapters, scenes } = sampleWorkspace();
const drop = (active: DragItem, over: DropTarget | null, status = 'draft') => dropOutcome(active, over, chapters, scenes, status);
const refused = (reason: string) => ({ kind: 'refused', reason });
const sceneDrag = (id: string): DragItem => ({ type: 'scene', id });
const chapterDrag = (id: string): DragItem => ({ type: 'chapter', id });

describe('dropOutcome', () => {
  it.each([
    ['a scene on another of its chapter reorders the chapter', sceneDrag('s1'), { type: 'scene', id: 's2' }, { kind: 'reorderScenes', chapterId: 'c1', sceneIds: ['s2', 's1'] }],
    ['a scene on another chapter\'s card moves to that card\'s place', sceneDrag('s4'), { type: 'scene', id: 's3' }, { kind: 'moveScene', sceneId: 's4', targetChapterId: 'c2', position: 0 }],
    ['a scene on another chapter\'s drop zone goes to its end', sceneDrag('s1'), { type: 'zone', id: 'c3' }, { kind: 'moveScene', sceneId: 's1', targetChapterId: 'c3', position: 2 }],
    ['a scene on another chapter\'s column goes to its end', sceneDrag('s5'), { type: 'chapter', id: 'c2' }, { kind: 'moveScene', sceneId: 's5', targetChapterId: 'c2', position: 1 }],
    ['the only scene of a chapter stays', sceneDrag('s3'), { type: 'zone', id: 'c1' }, refused(LAST_SCENE_REFUSAL)],
    ['the only scene of a chapter stays when dropped on a card', sceneDrag('s3'), { type: 'scene', id: 's1' }, refused(LAST_SCENE_REFUSAL)],
    ['a scene on itself does nothing', sceneDrag('s1'), { type: 'scene', id: 's1' }, { kind: 'none' }],
    ['a scene on its own drop zone does nothing', sceneDrag('s1'), { type: 'zone', id: 'c1' }, { kind: 'none' }],
    ['a page does not go to a regular chapter', sceneDrag('p1'), { type: 'zone', id: 'c1' }, refused(KIND_REFUSAL)],
    ['a scene does not go to the front matter', sceneDrag('s1'), { type: 'zone', id: 'fm' }, refused(KIND_REFUSAL)],
    ['the only scene of a chapter is told the kind rule first', sceneDrag('s3'), { type: 'zone', id: 'fm' }, refused(KIND_REFUSAL)],
    ['a drop on nothing does nothing', sceneDrag('s1'), null, { kind: 'none' }],
    ['a scene on the upper half of the next card stays where it is', sceneDrag('s1'), { type: 'scene', id: 's2', after: false }, { kind: 'none' }],
    ['a scene on the lower half of the next card goes below it', sceneDrag('s1'), { type: 'scene', id: 's2', after: true }, { kind: 'reorderScenes', chapterId: 'c1', sceneIds: ['s2', 's1'] }],
    ['a scene on the upper half of the card above goes above it', sceneDrag('s2'), { type: 'scene', id: 's1', after: false }, { kind: 'reorderScenes', chapterId: 'c1', sceneIds: ['s2', 's1'] }],
    ['a scene on the lower half of another chapter\'s card goes below it', sceneDrag('s4'), { type: 'scene', id: 's3', after: true }, { kind: 'moveScene', sceneId: 's4', targetChapterId: 'c2', position: 1 }],
    ['a scene on the upper half of another chapter\'s card takes its place', sceneDrag('s4'), { type: 'scene', id: 's3', after: false }, { kind: 'moveScene', sceneId: 's4', targetChapterId: 'c2', position: 0 }],
    ['a chapter on another moves to its place, the front matter keeps its own', chapterDrag('c3'), { type: 'chapter', id: 'c1' }, { kind: 'reorderChapters', chapterIds: ['fm', 'c3', 'c1', 'c2'] }],
    ['a chapter moves right past the others', chapterDrag('c1'), { type: 'chapter', id: 'c3' }, { kind: 'reorderChapters', chapterIds: ['fm', 'c2', 'c3', 'c1'] }],
    ['a chapter dropped on a scene takes that scene\'s chapter place', chapterDrag('c1'), { type: 'scene', id: 's3' }, { kind: 'reorderChapters', chapterIds: ['fm', 'c2', 'c1', 'c3'] }],
    ['no chapter takes the front matter\'s place', chapterDrag('c2'), { type: 'chapter', id: 'fm' }, refused(FRONT_MATTER_REFUSAL)],
    ['the front matter does not move', chapterDrag('fm'), { type: 'chapter', id: 'c2' }, refused(FRONT_MATTER_REFUSAL)],
    ['a chapter on itself does nothing', chapterDrag('c2'), { type: 'chapter', id: 'c2' }, { kind: 'none' }],
  ] as Array<[string, DragItem, DropTarget | null, unknown]>)('%s', (_name, active, over, outcome) => {
    expect(drop(active, over)).toEqual(outcome);
  });

  it.each(['final', 'published'])('refuses every drop in a %s book, naming its status', (status) => {
    const reason = refused(`Book is locked (status: ${status}). Change the status to edit.`);
    expect(drop(sceneDrag('s1'), { type: 'scene', id: 's2' }, status)).toEqual(reason);
    expect(drop(chapterDrag('c3'), { type: 'chapter', id: 'c1' }, status)).toEqual(reason);
  });

  it('keeps the front matter in place when it is not the first chapter', () => {
    const moved = chapters.map((c) => (c.id === 'fm' ? { ...c, sort_order: 2 } : c.id === 'c2' ? { ...c, sort_order: 0 } : c));
    expect(dropOutcome(chapterDrag('c3'), { type: 'chapter', id: 'c2' }, moved, scenes, 'draft')).toEqual({ kind: 'reorderChapters', chapterIds: ['c3', 'c2', 'fm', 'c1'] });
  });
});
