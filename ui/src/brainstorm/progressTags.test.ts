import { describe, expect, it } from 'vitest';
import { progressTags } from './progressTags';

const shown = (concept: object, outline: object | null = null) =>
  progressTags(concept, outline).map(({ label, detail }) => (detail === null ? `${label} ✓` : `${label}: ${detail}`));

describe('progressTags', () => {
  it('shows the gathered parts in their order, with details or check marks', () => {
    expect(
      shown({
        items: [{ name: 'Key' }],
        narrative_pov: 'first person',
        tone: ['dark'],
        estimated_chapters: 12,
        themes: ['loss', 'hope'],
        locations: [{ name: 'Mill' }],
        setting_location: 'Yorkshire',
        characters: [{ name: 'Alice' }],
        premise: 'A baker solves crimes',
        genre: 'mystery',
        subgenre: 'cozy',
      }),
    ).toEqual(['Genre: mystery / cozy', 'Premise ✓', 'Characters: 1', 'Setting: Yorkshire', 'Locations: 1', 'Themes: 2', 'Structure: 12 ch', 'Tone ✓', 'POV: first person', 'Items: 1']);
  });

  it.each([
    ['a short setting with its period', { setting_location: 'Paris', setting_time_period: '1920s' }, 'Setting: Paris, 1920s'],
    ['a setting over 30 characters is cut to 28 and an ellipsis', { setting_location: 'The Windswept Isle of Saint Brannoc', setting_time_period: '1890s' }, 'Setting: The Windswept Isle of Saint …'],
    ['exactly 30 characters stays', { setting_location: '123456789012345678901234567890' }, 'Setting: 123456789012345678901234567890'],
  ])('%s', (_, concept, tag) => {
    expect(shown(concept)).toEqual([tag]);
  });

  it('the outline wins for characters, locations and the chapter count', () => {
    expect(shown({ characters: [{ name: 'A' }], estimated_chapters: 8 }, { characters: [{ name: 'A' }, { name: 'B' }], chapter_count: 10, locations: [{ name: 'X' }] })).toEqual([
      'Characters: 2',
      'Locations: 1',
      'Structure: 10 ch',
    ]);
  });

  it.each([[0], [-2], [2.5], [500], ['10'], [null]])('a chapter count of %s counts as absent', (count) => {
    expect(shown({ estimated_chapters: count })).toEqual([]);
    expect(shown({ estimated_chapters: 9 }, { chapter_count: count })).toEqual(['Structure: 9 ch']);
  });

  it('an empty concept shows no tag', () => {
    expect(shown({}, null)).toEqual([]);
  });
});
