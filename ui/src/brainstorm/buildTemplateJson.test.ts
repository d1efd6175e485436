import { describe, expect, it } from 'vitest';
import { buildTemplateJson, generatedChapters, relationshipType, slug } from './buildTemplateJson';
import type { BookConcept, BookOutline } from './types';

const build = (concept: BookConcept, outline: BookOutline | null = null) => JSON.parse(buildTemplateJson(concept, outline));
const names = (list: Array<{ name: string }>) => list.map((entry) => entry.name);

describe('buildTemplateJson', () => {
  it('writes the document with two-space indent and its members in order', () => {
    const text = buildTemplateJson({ genre: 'Fantasy', working_title: 'Ember', premise: 'A spark.' }, null);
    expect(text.startsWith('{\n  "id": "ai-generated",\n  "name": "Ember",\n  "description": "A spark.",\n  "author": "AI Brainstorm",\n  "version": 1,\n  "books": [')).toBe(true);
    expect(Object.keys(JSON.parse(text))).toEqual(['id', 'name', 'description', 'author', 'version', 'books', 'chapters', 'scenes', 'characters', 'locations', 'items', 'relationships', 'timelines', 'events', 'knowledge']);
  });

  it('a Cozy Mystery of 10 chapters without an outline: its beats, colour and six events', () => {
    const doc = build({ genre: 'Cozy Mystery', estimated_chapters: 10 });
    expect(names(doc.chapters)).toEqual([
      'The Opening',
      'Introduce the victim',
      'Discover the crime',
      'The Catalyst',
      'Gather clues',
      'The Midpoint',
      'The twist',
      'Close the net',
      'The Crisis',
      'The Resolution',
    ]);
    expect(doc.chapters[1]).toEqual({ $ref: '$ch_1', book: '$book', name: 'Introduce the victim', summary: 'Introduce the victim' });
    expect(doc.timelines).toEqual([{ $ref: '$main_tl', name: 'Main Story', color: '#f87171' }]);
    expect(names(doc.events)).toEqual(['The Setup', 'The Inciting Event', 'Investigation Begins', 'The Twist', 'The Confrontation', 'Resolution']);
    expect(doc.events[0]).toEqual({ $ref: '$evt_0', timeline: '$main_tl', name: 'The Setup', description: 'Characters and world established.' });
  });

  it('three chapters without a genre: the structure names, the seven story events and the default colour', () => {
    const doc = build({ estimated_chapters: 3 });
    expect(names(doc.chapters)).toEqual(['The Opening', 'The Catalyst', 'The Midpoint']);
    expect(doc.events).toHaveLength(7);
    expect(doc.timelines[0].color).toBe('#60a5fa');
    expect(doc.name).toBe('Untitled');
  });

  it.each([
    ['0', 0],
    ['-2', -2],
    ['2.5', 2.5],
    ['500', 500],
  ])('a count of %s falls back to the next source, then 7', (_, count) => {
    expect(build({ estimated_chapters: count }).chapters).toHaveLength(7);
    expect(build({ estimated_chapters: 5 }, { chapter_count: count }).chapters).toHaveLength(5);
  });

  it('genre beats are resampled; the structure labels name what no genre gives', () => {
    const fantasy = generatedChapters({ genre: 'Epic Fantasy' }, 12).map((c) => c.name);
    expect(fantasy.slice(0, 4)).toEqual(['The Opening', 'The call to adventure', 'Crossing the threshold', 'The Catalyst']);
    const plain = generatedChapters({}, 14).map((c) => c.name);
    expect(plain).toEqual([
      'The Opening',
      'Familiar Ground',
      'Beneath the Surface',
      'The World',
      'The Catalyst',
      'New Terrain',
      'Shifting Ground',
      'The Midpoint',
      'Darkening Skies',
      'The Reckoning Nears',
      'Tightening the Noose',
      'The Crisis',
      'The Climax',
      'The Resolution',
    ]);
    expect(generatedChapters({ genre: 'self-help' }, 10).map((c) => c.name)[6]).toBe('Putting it into practice');
    expect(generatedChapters({ genre: 'memoir' }, 8)[1].name).toBe('Early life / context');
  });

  it('summaries take the plot points, then the beats, with the stock roles named', () => {
    const concept: BookConcept = {
      key_plot_points: ['Alice meets our hero'],
      characters: [
        { name: 'Wren', role: 'protagonist' },
        { name: 'Morrow', role: 'antagonist' },
      ],
    };
    const chapters = generatedChapters(concept, 7);
    expect(chapters[0].summary).toBe('Alice meets Wren');
    expect(chapters[1].summary).toBe('Establish the world, relationships, and what Wren stands to lose');
    expect(chapters[2].summary).toBe('The inciting incident — the event that disrupts the status quo and sets the story in motion');
    expect(chapters.find((c) => c.name === 'The Crisis')?.summary).toBe('The lowest point — Wren faces their greatest fear or biggest failure');
    expect(generatedChapters({ genre: 'thriller', characters: concept.characters }, 10)[0].summary).toBe('The hook');
  });

  it('keys, roles, scenes and the outline before the concept', () => {
    const doc = build(
      { characters: [{ name: 'Ignored', role: 'protagonist' }], tone: ['dark', 'witty'], items: [{ name: 'Locket' }] },
      {
        suggested_title: 'Low Tide',
        summary: 'Summary text.',
        characters: [
          { name: 'Mary-Anne  O’Neil', role: 'love_interest' },
          { name: 'Bob', role: 'protagonist', goals: 'Win' },
        ],
        chapters: [{ name: 'One', summary: '- Bullet' }],
        locations: [{ name: 'Salt Flats' }],
      },
    );
    expect(doc.characters.map((c: { $ref: string; role: string }) => [c.$ref, c.role])).toEqual([
      ['$char_mary_anne_o_neil_0', 'supporting'],
      ['$char_bob_1', 'protagonist'],
    ]);
    expect(doc.characters[1]).toEqual({ $ref: '$char_bob_1', name: 'Bob', role: 'protagonist', description: '', personality: '', goals: 'Win', arc_notes: '' });
    expect(doc.scenes).toEqual([
      { $ref: '$s_0', chapter: '$ch_0', synopsis: '', outline_notes: '', pov_character: '$char_bob_1', scene_type: 'none', characters: [], items: [], location: null, event: null, manuscript: '' },
    ]);
    expect(doc.locations).toEqual([{ $ref: '$loc_salt_flats_0', name: 'Salt Flats', location_type: 'setting', description: '', mood: 'dark, witty' }]);
    expect(doc.items).toEqual([{ $ref: '$item_0', name: 'Locket', item_type: 'object', description: '', significance: '' }]);
    expect(doc.books).toEqual([{ $ref: '$book', name: 'Low Tide', synopsis: 'Summary text.', concept: '', blurb: '' }]);
    expect(doc.relationships).toEqual([{ character_a: '$char_bob_1', character_b: '$char_mary_anne_o_neil_0', type: 'romantic', label: 'Romantic interest' }]);
  });

  it('outline relationships resolve names exactly, then in lower case, and drop the unknown', () => {
    const doc = build(
      {},
      {
        characters: [
          { name: 'Bob', role: 'protagonist' },
          { name: 'Ann', role: 'antagonist' },
        ],
        relationships: [
          { character_a: 'bob', character_b: 'Ann', type: 'partner', label: '' },
          { character_a: 'Ann', character_b: 'Bob', type: 'boss', label: 'Her firm' },
          { character_a: 'Bob', character_b: 'Ann', type: 'nemesis' },
          { character_a: 'Bob', character_b: 'Zed', type: 'ally', label: 'Old friends' },
        ],
      },
    );
    expect(doc.relationships).toEqual([
      { character_a: '$char_bob_0', character_b: '$char_ann_1', type: 'romantic', label: 'bob & Ann' },
      { character_a: '$char_ann_1', character_b: '$char_bob_0', type: 'employer', label: 'Her firm' },
      { character_a: '$char_bob_0', character_b: '$char_ann_1', type: 'custom', label: 'Bob & Ann' },
    ]);
  });

  it('role-made relationships without outline relationships', () => {
    const doc = build({
      characters: [
        { name: 'Sage', role: 'mentor' },
        { name: 'Wren', role: 'protagonist' },
        { name: 'Morrow', role: 'antagonist' },
      ],
    });
    expect(doc.relationships.map((r: { label: string }) => r.label)).toEqual(['Protagonist vs Antagonist', 'Mentor and student']);
    expect(doc.relationships[1]).toEqual({ character_a: '$char_sage_0', character_b: '$char_wren_1', type: 'ally', label: 'Mentor and student' });
  });

  it('a concept with only a setting and its period gives one setting location', () => {
    expect(build({ setting_location: 'Venice', setting_time_period: '1600s' }).locations).toEqual([
      { $ref: '$loc_venice_0', name: 'Venice', location_type: 'setting', description: 'Venice, 1600s', mood: '' },
    ]);
  });

  it('outline events keep their dates only when given', () => {
    const doc = build({}, { timeline_events: [{ name: 'The Murder', description: 'It happens.', date: '1847' }, { name: 'After', description: 'Quiet.' }] });
    expect(doc.events).toEqual([
      { $ref: '$evt_0', timeline: '$main_tl', name: 'The Murder', description: 'It happens.', event_date: '1847' },
      { $ref: '$evt_1', timeline: '$main_tl', name: 'After', description: 'Quiet.' },
    ]);
  });

  it.each([
    ['sibling', 'sibling'],
    ['love_interest', 'romantic'],
    ['partner', 'romantic'],
    ['family', 'custom'],
    ['colleague', 'ally'],
    ['boss', 'employer'],
    ['frenemy', 'custom'],
    [undefined, 'custom'],
  ])('relationship type %s becomes %s', (type, expected) => {
    expect(relationshipType(type)).toBe(expected);
  });

  it.each([
    ['Detective Morgan', 'detective_morgan'],
    ['  Ana__Lou!', '_ana_lou_'],
    ['Zoë', 'zo_'],
  ])('slug of %s', (name, expected) => {
    expect(slug(name)).toBe(expected);
  });
});
