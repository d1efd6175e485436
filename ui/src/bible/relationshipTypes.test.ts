import { describe, expect, test } from 'vitest';
import {
  RELATIONSHIP_TYPES,
  isDirectionalRelationshipType,
  relationshipTypeColor,
  relationshipTypeLabel,
} from './relationshipTypes';

describe('relationship types', () => {
  test('seventeen distinct types, each with a label and a colour', () => {
    expect(new Set(RELATIONSHIP_TYPES.map((info) => info.type)).size).toBe(17);
    for (const info of RELATIONSHIP_TYPES) expect(info.color).toMatch(/^#[0-9a-f]{6}$/);
  });

  test.each([
    ['ally', 'Ally', '#4ade80', false],
    ['romantic', 'Romantic', '#f472b6', false],
    ['parent', 'Parent', '#a78bfa', true],
    ['employer', 'Employer', '#38bdf8', true],
    ['enemy', 'Enemy', '#dc2626', false],
    ['custom', 'Custom', '#636780', false],
    ['Parent', 'Parent', '#636780', false],
    ['nemesis', 'nemesis', '#636780', false],
  ])('%s reads as %s in %s (directional %s)', (type, label, color, directional) => {
    expect(relationshipTypeLabel(type)).toBe(label);
    expect(relationshipTypeColor(type)).toBe(color);
    expect(isDirectionalRelationshipType(type)).toBe(directional);
  });
});
