import { describe, expect, it } from 'vitest';
import { chapterCount, chapterName, initials, parseTarget, scenePositionLabel, scenesOf, statusBarTitle, statusSegments, stepZoom, targetProgress } from './workspaceData';
import { sampleWorkspace, scene } from '../test/workspaceData';

const steps = (from: number, direction: 1 | -1, count: number) => Array.from({ length: count }).reduce<number>((zoom) => stepZoom(zoom, direction), from);

describe('the Workspace rules', () => {
  it('zooms in steps of 0.2 between 1 and 3', () => {
    expect(steps(1, 1, 5)).toBe(2);
    expect(steps(1, 1, 10)).toBe(3);
    expect(steps(1, 1, 14)).toBe(3);
    expect(steps(3, -1, 20)).toBe(1);
    expect(stepZoom(1, -1)).toBe(1);
    expect(steps(1, 1, 3)).toBe(1.6);
  });

  it.each([
    ['250', 100],
    ['100', 100],
    ['5', 5],
    ['0', 1],
    ['-3', 1],
    ['', 1],
    ['2.7', 2],
  ])('adds %s chapters as %i', (typed, count) => {
    expect(chapterCount(typed)).toBe(count);
  });

  it('takes only a positive whole number as the word target', () => {
    expect(parseTarget('80000')).toBe(80000);
    expect(parseTarget('80,000')).toBe(80000);
    for (const typed of ['0', '-5', '12.5', 'many', '']) expect(parseTarget(typed)).toBeNull();
  });

  it('shows the share of the target reached, at most 100%', () => {
    expect(targetProgress(20000, 80000)).toEqual({ percent: 25, text: '25% of 80,000' });
    expect(targetProgress(100000, 80000).percent).toBe(100);
  });

  it('labels positions BP, C1, C2 and scenes within them', () => {
    const data = sampleWorkspace();
    const label = (id: string) => scenePositionLabel(data, data.scenes.find((s) => s.id === id)!);
    expect(label('p1')).toBe('BP S1');
    expect(label('s2')).toBe('C1 S2');
    expect(label('s5')).toBe('C3 S2');
    const stray = scene('x', 'gone', 0);
    expect(scenePositionLabel({ ...data, scenes: [...data.scenes, stray] }, stray)).toBe('S1');
  });

  it('shows an unnamed chapter by its number among the regular chapters, as the Editor does', () => {
    const data = sampleWorkspace();
    const chapters = data.chapters.map((c) => (c.id === 'c2' || c.id === 'fm' ? { ...c, name: '' } : c));
    const name = (id: string) => chapterName(chapters.find((c) => c.id === id)!, chapters);
    expect([name('fm'), name('c1'), name('c2')]).toEqual(['Book Pages', 'Harbour', 'Chapter 2']);
  });

  it('draws status segments in the order clean, AI edited, draft, needs review', () => {
    const segments = statusSegments([{ status: 'draft' }, { status: 'clean' }, { status: 'modified' }, { status: 'clean' }]);
    expect(segments.map((s) => s.status.value)).toEqual(['clean', 'draft', 'modified']);
    expect(statusBarTitle(segments)).toBe('Reviewed: 50%, Draft: 25%, Needs Review: 25%');
  });

  it('makes initials from the first and last word', () => {
    expect(initials('Mara Quill')).toBe('MQ');
    expect(initials('Anne de la Tour')).toBe('AT');
    expect(initials('Oskar')).toBe('OS');
  });

  it("lists a chapter's scenes by position, ties in list order, each answer the caller's own and current", () => {
    const scenes = [scene('b', 'c1', 1), scene('x', 'c2', 0), scene('a', 'c1', 0), scene('t', 'c1', 1)];
    const data = { scenes };
    expect(scenesOf(data, 'c1').map((s) => s.id)).toEqual(['a', 'b', 't']);
    scenesOf(data, 'c1').reverse();
    expect(scenesOf(data, 'c1').map((s) => s.id)).toEqual(['a', 'b', 't']);
    expect(scenesOf(data, 'none')).toEqual([]);
    const moved = { scenes: scenes.map((s) => (s.id === 'x' ? { ...s, chapter_id: 'c1', sort_order: 2 } : s)) };
    expect([scenesOf(moved, 'c1').map((s) => s.id), scenesOf(moved, 'c2')]).toEqual([['a', 'b', 't', 'x'], []]);
  });
});
