import { describe, expect, test } from 'vitest';
import {
  addAlias,
  directionArrow,
  directionSteps,
  eventOptions,
  isEntityImagePath,
  itemTypeChoice,
  locationTreeOrder,
  parseAliases,
} from './entityModel';
import { groupEntries, searchEntries, singularNoun } from '../base/entityList';
import type { Location, Relationship, Timeline, TimelineEvent } from '../model/bibleTypes';

const location = (id: string, parent_id: string | null): Location => ({
  id,
  name: id.toUpperCase(),
  aliases: '[]',
  parent_id,
  location_type: '',
  description: '',
  mood: '',
  sensory: '',
  history: '',
  featured_image: '',
});

describe('alias pills', () => {
  test.each([
    ['', []],
    ['[]', []],
    ['Bram the Bold', []],
    ['{"a":"b"}', []],
    ['"Bram"', []],
    ['["Bram","The Smith"]', ['Bram', 'The Smith']],
  ])('%j gives %j', (text, aliases) => {
    expect(parseAliases(text)).toEqual(aliases);
  });

  test('adds trimmed text once and refuses blanks and duplicates', () => {
    expect(addAlias(['Bram'], '  Smith ')).toEqual(['Bram', 'Smith']);
    expect(addAlias(['Bram'], 'Bram')).toBeNull();
    expect(addAlias(['Bram'], '   ')).toBeNull();
    expect(addAlias(['Bram'], 'bram')).toEqual(['Bram', 'bram']);
  });
});

describe('the location tree', () => {
  test('children follow their parents, deeper levels indented; dangling parents and cycles come last', () => {
    const list = [
      location('city', null),
      location('ghost', 'nowhere'),
      location('room', 'inn'),
      location('inn', 'city'),
      location('loop-a', 'loop-b'),
      location('loop-b', 'loop-a'),
      location('harbour', null),
      location('self', 'self'),
    ];
    expect(locationTreeOrder(list).map(({ label }) => label)).toEqual([
      'CITY',
      '  ⤷ INN',
      '    ⤷ ROOM',
      'HARBOUR',
      'GHOST',
      'LOOP-A',
      'LOOP-B',
      'SELF',
    ]);
  });
});

describe('list search and groups', () => {
  const entries = [
    { id: '1', name: 'Ada', group: 'protagonist' },
    { id: '2', name: 'Bram', group: 'villain' },
    { id: '3', name: 'Cole', group: 'minor', subtitle: 'Harbour master' },
    { id: '4', name: 'Dee', group: '' },
  ];

  test('search matches name, subtitle and group, ignoring case', () => {
    expect(searchEntries(entries, 'PROTAG').map((entry) => entry.id)).toEqual(['1']);
    expect(searchEntries(entries, 'harbour').map((entry) => entry.id)).toEqual(['3']);
    expect(searchEntries(entries, '  ').length).toBe(4);
  });

  test('groups in the given order, then others as met, empty ones left out', () => {
    expect(groupEntries(entries, ['protagonist', 'antagonist', 'minor']).map(({ group, entries: members }) => [group, members.map((entry) => entry.id)])).toEqual([
      ['protagonist', ['1']],
      ['minor', ['3']],
      ['villain', ['2']],
      ['other', ['4']],
    ]);
    expect(groupEntries(entries, undefined)).toEqual([{ group: null, entries }]);
  });

  test.each([
    ['Characters', 'character'],
    ['World Building', 'world building'],
    ['Book Notes', 'book note'],
  ])('the delete title of %s names a %s', (title, noun) => {
    expect(singularNoun(title)).toBe(noun);
  });
});

describe('the item type', () => {
  test.each([
    ['', { select: '', custom: '' }],
    ['clue', { select: 'clue', custom: '' }],
    ['other', { select: 'other', custom: '' }],
    ['Sword', { select: 'other', custom: 'Sword' }],
  ])('%j shows %j', (stored, choice) => {
    expect(itemTypeChoice(stored)).toEqual(choice);
  });
});

describe('knowledge event options', () => {
  const timeline = (id: string, sort_order: number, branch_from_event_id: string | null): Timeline => ({ id, name: id, sort_order, branch_from_event_id, color: '' });
  const event = (id: string, timeline_id: string, sort_order: number): TimelineEvent => ({
    id,
    timeline_id,
    name: id,
    description: '',
    sort_order,
    is_shared: false,
    event_date: null,
  });

  test('each event is followed by the timelines that branch from it, one level deeper', () => {
    const timelines = [timeline('Dream', 2, 'e2'), timeline('Main', 1, null), timeline('Echo', 3, 'd1'), timeline('Side', 0, null)];
    const events = [event('e2', 'Main', 2), event('e1', 'Main', 1), event('d1', 'Dream', 1), event('x1', 'Echo', 1), event('s1', 'Side', 5)];
    expect(eventOptions(timelines, events).map(({ label }) => label)).toEqual(['s1', 'e1', 'e2', '  └ [Dream] d1', '    └ [Echo] x1']);
  });
});

describe('relationship direction', () => {
  const relationship = (a: string, b: string, bidirectional: boolean): Relationship => ({
    id: 'r1',
    character_a_id: a,
    character_b_id: b,
    character_a_name: a,
    character_b_name: b,
    type: 'ally',
    label: '',
    bidirectional,
    event_id: null,
  });

  test.each([
    ['A, mutual', relationship('me', 'you', true), '⟷', [{ kind: 'update', bidirectional: false }]],
    ['B, mutual', relationship('you', 'me', true), '⟷', [{ kind: 'swap' }, { kind: 'update', bidirectional: false }]],
    ['A, one-way', relationship('me', 'you', false), '⟶', [{ kind: 'swap' }]],
    ['B, one-way', relationship('you', 'me', false), '⟵', [{ kind: 'update', bidirectional: true }]],
  ])('this character as %s shows %s', (_, rel, arrow, steps) => {
    expect(directionArrow(rel, 'me')).toBe(arrow);
    expect(directionSteps(rel, 'me')).toEqual(steps);
  });
});

describe('entity image paths', () => {
  const id = '0b9c2d4e-1111-4222-8333-444455556666';
  test.each([
    [`assets/entities/${id}.png`, true],
    [`assets/entities/${id}.webp`, true],
    [`assets/entities/${id}.bmp`, false],
    ['assets/entities/other-id.png', false],
    [`assets/entities/../${id}.png`, false],
    [`/etc/${id}.png`, false],
    [`assets/covers/${id}.png`, false],
    ['', false],
  ])('%j shown: %s', (path, shown) => {
    expect(isEntityImagePath(path, id)).toBe(shown);
  });
});
