import { describe, expect, it } from 'vitest';
import { buildPhaseMap, sliderForPhase } from './phaseMap';
import type { Relationship, RelationshipPhase } from './records';

const relationship = (id: string, type: string): Relationship => ({
  id, character_a_id: 'a', character_b_id: 'b', character_a_name: 'A', character_b_name: 'B', type, label: '', bidirectional: true, event_id: null,
});
const phase = (id: string, relationshipId: string, type: string, sortOrder: number): RelationshipPhase => ({
  id, relationship_id: relationshipId, type, label: `${type} label`, start_event_id: null, end_event_id: null,
  start_event_name: null, end_event_name: null, sort_order: sortOrder,
});

describe('phase map', () => {
  // Stored out of order on purpose: the map goes by sort order.
  const phases = [phase('p3', 'r1', 'enemy', 7), phase('p1', 'r1', 'friend', 0), phase('p2', 'r1', 'rival', 3)];
  const relationships = [relationship('r1', 'friend'), relationship('r2', 'sibling')];

  it.each([
    [0, 'friend'],
    [0.4, 'rival'],
    [1, 'enemy'],
  ])('slider %s picks the phase of type %s', (slider, type) => {
    const map = buildPhaseMap(relationships, phases, slider)!;
    expect(map.get('r1')).toEqual({ type, label: `${type} label` });
    expect(map.get('r2')).toEqual({ type: 'sibling', label: '' });
  });

  it('does not exist without phases', () => {
    expect(buildPhaseMap(relationships, [], 0.5)).toBeNull();
  });

  it.each([
    [1, 3, 0.5],
    [0, 1, 0],
    [2, 3, 1],
  ])('phase %s of %s moves the slider to %s', (index, count, slider) => {
    expect(sliderForPhase(index, count)).toBe(slider);
  });
});
