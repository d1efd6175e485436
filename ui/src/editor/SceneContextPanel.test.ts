import { describe, expect, it } from 'vitest';
import { scene } from '../test/workspaceData';
import { readPanels, synopsisBadge } from './SceneContextPanel';

describe('the scene-context panel', () => {
  it('keeps its sections in "zq-ctx-panels" over the defaults', () => {
    expect(readPanels(null)).toEqual({ book: false, chapter: true, synopsis: true, scene: true, notes: true, plotItems: true });
    expect(readPanels('{"book":true,"notes":false,"scene":"no"}')).toMatchObject({ book: true, notes: false, scene: true });
    expect(readPanels('not json').book).toBe(false);
  });

  it.each([
    ['a stale synopsis', scene('s', 'c', 0, { synopsis: 'x', synopsis_stale: true }), 3, '', true],
    ['an empty synopsis', scene('s', 'c', 0), 3, 'A summary', true],
    ['the only scene of a summarised chapter', scene('s', 'c', 0), 1, 'A summary', false],
    ['the only scene of a chapter without summary', scene('s', 'c', 0), 1, ' ', true],
    ['a written synopsis', scene('s', 'c', 0, { synopsis: 'Nets.' }), 2, '', false],
  ])('marks %s: %s', (_name, subject, count, summary, badge) => {
    expect(synopsisBadge(subject, count, summary)).toBe(badge);
  });
});
