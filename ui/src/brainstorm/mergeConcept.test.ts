import { describe, expect, it } from 'vitest';
import { mergeConcept } from './mergeConcept';
import type { BookConcept } from './types';

describe('mergeConcept', () => {
  const base: BookConcept = { genre: 'mystery', tone: ['dark', 'witty'], characters: [{ name: 'Alice', role: 'protagonist', description: 'A baker' }] };

  it.each([
    ['add keeps the list and adds nothing known', { update_mode: 'add', tone: ['dark'] }, ['dark', 'witty']],
    ['an absent mode adds', { tone: ['dark', 'eerie'] }, ['dark', 'witty', 'eerie']],
    ['refine adds', { update_mode: 'refine', tone: ['eerie'] }, ['dark', 'witty', 'eerie']],
    ['replace replaces', { update_mode: 'replace', tone: ['dark'] }, ['dark']],
  ])('tone: %s', (_, args, tone) => {
    expect(mergeConcept(base, args).tone).toEqual(tone);
  });

  it('single values replace, other members are ignored, the concept given is left alone', () => {
    const next = mergeConcept(base, { genre: 'Cozy Mystery', estimated_chapters: 10, secret: 'x' });
    expect(next.genre).toBe('Cozy Mystery');
    expect(next.estimated_chapters).toBe(10);
    expect(next).not.toHaveProperty('secret');
    expect(base.genre).toBe('mystery');
  });

  it.each([
    ['Unnamed mentor'],
    ['Hazel / Bramble'],
    ['the Villagers'],
    ['The Townsfolk'],
    ['Other suspects'],
    ['Fern (suggested)'],
  ])('the placeholder %s is never kept, in either mode', (name) => {
    expect(mergeConcept(base, { characters: [{ name, role: 'minor' }] }).characters?.map((c) => c.name)).toEqual(['Alice']);
    expect(mergeConcept(base, { update_mode: 'replace', characters: [{ name, role: 'minor' }, { name: 'Bob', role: 'foil' }] }).characters?.map((c) => c.name)).toEqual(['Bob']);
  });

  it('a character merges by its lower-case name, the new members winning, and new ones are appended', () => {
    const next = mergeConcept(base, { characters: [{ name: 'ALICE', role: 'antagonist' }, { name: 'Bob', role: 'foil' }] });
    expect(next.characters).toEqual([
      { name: 'ALICE', role: 'antagonist', description: 'A baker' },
      { name: 'Bob', role: 'foil' },
    ]);
  });

  it('items and locations merge by name without the placeholder rule; replace takes the new list', () => {
    const concept: BookConcept = { locations: [{ name: 'The Mill', location_type: 'building' }] };
    const added = mergeConcept(concept, { locations: [{ name: 'the mill', description: 'Old' }, { name: 'Other side / North', location_type: 'town' }] });
    expect(added.locations).toEqual([
      { name: 'the mill', location_type: 'building', description: 'Old' },
      { name: 'Other side / North', location_type: 'town' },
    ]);
    expect(mergeConcept(concept, { update_mode: 'replace', items: [{ name: 'Key' }] }).items).toEqual([{ name: 'Key' }]);
  });

  it('arguments that are not an object change nothing', () => {
    expect(mergeConcept(base, 'nonsense')).toEqual(base);
    expect(mergeConcept(base, { tone: 'dark', characters: 'Alice' })).toEqual(base);
  });
});
