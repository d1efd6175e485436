import { describe, expect, it } from 'vitest';
import { familyForest, familyLayout, familyStructure, shortName, type FamilyLink } from './familyLayout';

const link = (a: string, type: string, b: string): FamilyLink => ({ a, b, type });

describe('family structure', () => {
  it('makes a couple of two parents of one child', () => {
    const structure = familyStructure([link('mum', 'parent', 'kid'), link('dad', 'parent', 'kid')]);
    expect(structure.partners.get('mum')).toEqual({ id: 'dad', type: 'spouse' });
    expect(structure.partners.get('dad')).toEqual({ id: 'mum', type: 'spouse' });
    const layout = familyLayout([link('mum', 'parent', 'kid'), link('dad', 'parent', 'kid')]);
    expect(layout.couples).toHaveLength(1);
    const { mum, dad, kid } = Object.fromEntries(layout.positions);
    expect(dad.x - mum.x).toBe(100);
    expect(kid.y).toBeGreaterThan(mum.y);
    expect(layout.parentLinks[0].x).toBe((mum.x + dad.x) / 2);
  });

  it('keeps the first romantic partner but lets the last spouse win', () => {
    const structure = familyStructure([
      link('ann', 'romantic', 'bob'),
      link('ann', 'romantic', 'cy'),
      link('ann', 'spouse', 'dan'),
      link('ann', 'spouse', 'eve'),
    ]);
    expect(structure.partners.get('ann')).toEqual({ id: 'eve', type: 'spouse' });
    expect(structure.partners.get('cy')).toEqual({ id: 'ann', type: 'romantic' });
  });

  it('reads "child" from B to A and draws a grandparent as a parent', () => {
    const child = familyLayout([link('tom', 'child', 'ann')]);
    expect(child.positions.get('ann')!.y).toBeLessThan(child.positions.get('tom')!.y);
    const grand = familyLayout([link('gran', 'grandparent', 'kid')]);
    const { gran, kid } = Object.fromEntries(grand.positions);
    expect([gran.x, gran.y + 120]).toEqual([kid.x, kid.y]);
    expect(grand.parentLinks.map((l) => [l.parent, l.children.map((c) => c.id)])).toEqual([['gran', ['kid']]]);
  });

  it('draws two siblings without parents as two single trees side by side', () => {
    const forest = familyForest(familyStructure([link('ann', 'sibling', 'bea')]));
    expect(forest.map((node) => [node.id, node.children.length])).toEqual([
      ['ann', 0],
      ['bea', 0],
    ]);
    const layout = familyLayout([link('ann', 'sibling', 'bea')]);
    expect(layout.positions.get('ann')).toEqual({ x: 40, y: 60 });
    expect(layout.positions.get('bea')!.x).toBeGreaterThan(40 + 56);
    expect(layout.parentLinks).toEqual([]);
  });

  it.each([
    ['two without parents', [link('ann', 'sibling', 'bea')], [['ann', 'bea']]],
    ['the pair named twice, either way round', [link('ann', 'sibling', 'bea'), link('bea', 'sibling', 'ann')], [['ann', 'bea']]],
    ['one with a parent, one without', [link('mum', 'parent', 'ann'), link('bea', 'sibling', 'ann')], [['ann', 'bea']]],
    ['two of one parent, whose bar joins them already', [link('mum', 'parent', 'ann'), link('mum', 'parent', 'bea'), link('ann', 'sibling', 'bea')], []],
    ['a chain of three', [link('ann', 'sibling', 'bea'), link('bea', 'sibling', 'cy')], [['ann', 'bea'], ['bea', 'cy']]],
  ])('joins siblings by a line: %s', (_, links, pairs) => {
    const layout = familyLayout(links);
    expect(layout.siblings.map(({ a, b }) => [a, b])).toEqual(pairs);
    for (const { a, b, from, to } of layout.siblings) {
      expect([from, to]).toEqual([layout.positions.get(a), layout.positions.get(b)]);
      expect(from.x).toBeLessThan(to.x);
    }
  });

  it('stands siblings without parents next to each other, not apart by another family', () => {
    const layout = familyLayout([link('ann', 'spouse', 'al'), link('bob', 'spouse', 'bo'), link('ann', 'sibling', 'cy')]);
    const xs = Object.fromEntries([...layout.positions].map(([id, p]) => [id, p.x]));
    expect(xs.ann < xs.cy && xs.cy < xs.bob).toBe(true);
  });

  it('ends on a cycle of parents and places everyone once', () => {
    const layout = familyLayout([link('a', 'parent', 'b'), link('b', 'parent', 'a')]);
    expect([...layout.positions.keys()].sort()).toEqual(['a', 'b']);
  });

  it('keeps neighbours of a row at least 56 apart', () => {
    const links = ['k1', 'k2', 'k3'].flatMap((kid) => [link('mum', 'parent', kid), link('dad', 'parent', kid)]);
    const layout = familyLayout([...links, link('k1', 'spouse', 'x')]);
    const row = [...layout.positions.values()].filter((p) => p.y === 180).map((p) => p.x).sort((a, b) => a - b);
    for (let i = 1; i < row.length; i += 1) expect(row[i] - row[i - 1]).toBeGreaterThanOrEqual(56);
  });

  it.each([
    ['Short name', 'Short name'],
    ['Exactly14chars', 'Exactly14chars'],
    ['Fifteen letters', 'Fifteen lette…'],
  ])('shortens %s to %s', (name, shown) => {
    expect(shortName(name)).toBe(shown);
  });
});
