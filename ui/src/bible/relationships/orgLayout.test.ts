import { describe, expect, it } from 'vitest';
import { clusterRanks, orgLayout, type OrgLink } from './orgLayout';

const link = (a: string, type: string, b: string): OrgLink => ({ a, b, type });

describe('organisation chart layout', () => {
  it('puts a character with only an accomplice at rank 2 on rank 2', () => {
    const links = [link('boss', 'employer', 'mid'), link('mid', 'mentor', 'low'), link('low', 'accomplice', 'pal')];
    const layout = orgLayout(links);
    expect(['boss', 'mid', 'low', 'pal'].map((id) => layout.badges.get(id)!.rank)).toEqual([0, 1, 2, 2]);
    expect(layout.badges.get('pal')!.y).toBe(layout.badges.get('low')!.y);
    expect(layout.badges.get('mid')!.y - layout.badges.get('boss')!.y).toBe(124);
  });

  it.each([
    ['an employer cycle reached from the top', [link('top', 'employer', 'a'), link('a', 'employer', 'b'), link('b', 'mentor', 'a')]],
    ['a cycle with no top', [link('a', 'employer', 'b'), link('b', 'employer', 'c'), link('c', 'employer', 'a')]],
  ])('ends on %s with no rank beyond the cluster', (_, links) => {
    const members = [...new Set(links.flatMap((l) => [l.a, l.b]))];
    const ranks = clusterRanks(members, links);
    for (const id of members) expect(ranks.get(id)).toBeLessThan(members.length);
    expect(orgLayout(links).badges.size).toBe(members.length);
  });

  it('ranks an employer and mentor pair that point at each other one above the other', () => {
    const layout = orgLayout([link('ann', 'mentor', 'cy'), link('cy', 'employer', 'ann')]);
    expect([layout.badges.get('ann')!.rank, layout.badges.get('cy')!.rank]).toEqual([0, 1]);
  });

  it('places two unconnected pairs as two clusters 60 apart', () => {
    const layout = orgLayout([link('a', 'employer', 'b'), link('c', 'employer', 'd')]);
    expect(layout.clusters.map((c) => [c.x, c.y, c.width, c.height])).toEqual([
      [0, 0, 160, 248],
      [220, 0, 160, 248],
    ]);
    expect(layout.badges.get('c')!.x - layout.badges.get('a')!.x).toBe(220);
  });

  it('orders a rank by the positions of linked characters', () => {
    const layout = orgLayout([link('b1', 'employer', 'x'), link('b2', 'employer', 'y'), link('b1', 'accomplice', 'b2'), link('b2', 'employer', 'z')]);
    const row = ['x', 'y', 'z'].map((id) => layout.badges.get(id)!);
    expect(row.every((badge) => badge.rank === 1)).toBe(true);
    expect(row[0].x).toBeLessThan(row[2].x);
  });
});
