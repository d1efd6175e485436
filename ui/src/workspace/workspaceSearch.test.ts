import { describe, expect, it } from 'vitest';
import { sampleWorkspace } from '../test/workspaceData';
import { highlightParts, searchLocal, snippetOf, withManuscriptHits } from '../model/workspaceSearch';

const names = { characters: new Map([['mara', 'Mara Quill']]), locations: new Map([['pier', 'The Pier']]) };

describe('snippets', () => {
  it('cuts sixty characters either side of the match and marks the cuts', () => {
    const text = `${'a'.repeat(100)}Mara${'b'.repeat(100)}`;
    expect(snippetOf(text, 'mara')).toBe(`…${'a'.repeat(60)}Mara${'b'.repeat(60)}…`);
    expect(snippetOf('Mara walks.', 'mara')).toBe('Mara walks.');
  });

  it('takes the first 120 characters when the query does not occur', () => {
    expect(snippetOf('x'.repeat(200), 'mara')).toBe(`${'x'.repeat(120)}…`);
    expect(snippetOf('short', 'mara')).toBe('short');
  });

  it('highlights every occurrence ignoring case, as plain text parts', () => {
    expect(highlightParts('Mara met mara <b>', 'MARA')).toEqual([
      { text: 'Mara', match: true },
      { text: ' met ', match: false },
      { text: 'mara', match: true },
      { text: ' <b>', match: false },
    ]);
  });
});

describe('searchLocal and the manuscript hits', () => {
  const data = sampleWorkspace();
  data.chapters[2].summary = 'The storm catches Mara at sea.';
  data.scenes[1].pov_character_id = 'mara';
  data.scenes[1].location_id = 'pier';
  data.scenes[4].synopsis = 'Mara comes home.';
  data.scenes[5].tags = '["harbour","mara-arc"]';

  it('finds chapters by summary and scenes by synopsis, tags and characters in that order of fields', () => {
    const results = searchLocal(data, '  MARA ', names);
    expect(results.map((r) => [r.type, r.id, r.label, r.matchField])).toEqual([
      ['chapter', 'c2', 'C2', 'summary'],
      ['scene', 's1', 'C1 S1', 'characters'],
      ['scene', 's4', 'C3 S1', 'synopsis'],
      ['scene', 's5', 'C3 S2', 'tags'],
    ]);
    expect(results[1]).toMatchObject({ title: 'No synopsis', povName: 'Mara Quill', locationName: 'The Pier' });
    expect(results[2].title).toBe('Mara comes home.');
  });

  it('finds nothing for an empty query', () => {
    expect(searchLocal(data, '   ', names)).toEqual([]);
  });

  it('adds prose hits of scenes not listed yet, once, after the local results', () => {
    const local = searchLocal(data, 'mara', names);
    const merged = withManuscriptHits(data, local, [
      { scene_id: 's4', chapter_id: 'c3', snippet: 'Mara' },
      { scene_id: 's3', chapter_id: 'c2', snippet: '…saw Mara…' },
    ]);
    expect(merged.slice(local.length)).toEqual([
      { type: 'manuscript', id: 's3', label: 'C2 S1', title: 'Storm', chapterName: 'Storm', snippet: '…saw Mara…', matchField: 'manuscript' },
    ]);
    expect(merged.filter((r) => r.id === 's4')).toHaveLength(1);
  });

  it('caps the list at fifty', () => {
    const many = { ...data, scenes: Array.from({ length: 70 }, (_, i) => ({ ...data.scenes[1], id: `m${i}`, synopsis: 'mara' })) };
    expect(searchLocal(many, 'mara', names)).toHaveLength(50);
  });
});
