import { describe, expect, it } from 'vitest';
import { bundleSlots, fitTransform, focusGroup, forceLayout, mapLabel, nodeRadius, slotLine } from './mapGeometry';
import type { Relationship } from './records';

const rel = (id: string, a: string, b: string, type = 'friend'): Relationship => ({
  id, character_a_id: a, character_b_id: b, character_a_name: a, character_b_name: b, type, label: '', bidirectional: true, event_id: null,
});

describe('map geometry', () => {
  it('runs every line of a pair from its own A to its own B, 5 apart across the pair', () => {
    const slots = bundleSlots([rel('r1', 'b', 'a', 'mentor'), rel('r2', 'a', 'b', 'employer'), rel('r3', 'b', 'c')]);
    expect(slots.map((s) => [s.relationship.id, s.key, s.source, s.index, s.count])).toEqual([
      ['r1', 'a__b', 'b', 0, 2],
      ['r2', 'a__b', 'b', 1, 2],
      ['r3', 'b__c', 'b', 0, 1],
    ]);
    const at = { a: { x: 100, y: 0 }, b: { x: 0, y: 0 } };
    const first = slotLine(slots[0], at.b, at.a, 10, 20);
    const second = slotLine(slots[1], at.b, at.a, 10, 20);
    expect(first).toEqual({ x1: 10, y1: -2.5, x2: 80, y2: -2.5 });
    // r2 goes from a to b, so it starts at a's edge and its arrowhead ends at b's edge.
    expect(second).toEqual({ x1: 80, y1: 2.5, x2: 10, y2: 2.5 });
  });

  it('treats two circles at one point as one unit apart', () => {
    const [slot] = bundleSlots([rel('r1', 'a', 'b')]);
    const line = slotLine(slot, { x: 5, y: 5 }, { x: 5, y: 5 }, 10, 10);
    expect([line.x1, line.x2].every(Number.isFinite)).toBe(true);
  });

  it.each([
    ['protagonist', 24],
    ['mentioned', 9],
    ['sidekick', 14],
  ])('gives a %s a radius of %s', (role, radius) => {
    expect(nodeRadius(role)).toBe(radius);
  });

  it('shortens names past 16 characters', () => {
    expect(mapLabel('Sixteen chars ok')).toBe('Sixteen chars ok');
    expect(mapLabel('Seventeen chars!!')).toBe('Seventeen chars…');
  });

  it('focuses on the character and its direct neighbours only', () => {
    expect([...focusGroup('a', [rel('r1', 'a', 'b'), rel('r2', 'c', 'a'), rel('r3', 'b', 'd')])].sort()).toEqual(['a', 'b', 'c']);
  });

  it('keeps kept positions fixed and places the others', () => {
    const characters = ['a', 'b', 'c'].map((id) => ({ id, name: id, role: 'minor', featured_image: '' }));
    const placed = forceLayout(characters, [rel('r1', 'a', 'b'), rel('r2', 'b', 'c')], 800, 600, new Map([['a', { x: 10, y: 20 }]]));
    expect(placed.get('a')).toEqual({ x: 10, y: 20 });
    expect([...placed.values()].every((p) => Number.isFinite(p.x) && Number.isFinite(p.y))).toBe(true);
  });

  it('fits the positions with a margin and never zooms in past 1.5', () => {
    expect(fitTransform([{ x: 0, y: 0, radius: 20 }], 800, 600)).toEqual({ k: 1.5, x: 400, y: 300 });
    const fit = fitTransform([{ x: 0, y: 0, radius: 0 }, { x: 1880, y: 0, radius: 0 }], 1000, 600)!;
    expect(fit.k).toBe(0.5);
    expect(fitTransform([], 800, 600)).toBeNull();
    expect(fitTransform([{ x: 0, y: 0, radius: 1 }], 0, 600)).toBeNull();
  });
});
