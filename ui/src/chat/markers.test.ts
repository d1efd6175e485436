import { describe, expect, test } from 'vitest';
import { readMarkers, toolsUsed, writeMarkers } from './markers';
import type { ToolProposal } from '../model/chatTypes';

const proposal: ToolProposal = { tool_name: 'create_character', arguments: { name: 'Mara' }, status: 'proposed' };
const result = { tool_name: 'create_item', success: true, message: 'Created item "Lamp"' };

describe('reading the hidden markers', () => {
  test.each([
    ['no marker', 'Just text.', { text: 'Just text.', results: [], proposals: [], entities: [], thinking: '', thinkingDuration: 0 }],
    [
      'every marker in stored order',
      `<!--tool_results:${JSON.stringify([result])}--><!--tool_proposals:${JSON.stringify([proposal])}--><!--tool_entities:["Mara"]--><!--tool_calls:[{"id":"c1"}]--><!--thinking:"Hmm -> ok"--><!--thinking_duration:7-->\n\nThe reply.`,
      { text: 'The reply.', results: [result], proposals: [proposal], entities: ['Mara'], thinking: 'Hmm -> ok', thinkingDuration: 7 },
    ],
    [
      'broken JSON gives empty lists and is still removed',
      '<!--tool_proposals:[{"tool_name":}]--><!--tool_results:nope-->\nText',
      { text: 'Text', results: [], proposals: [], entities: [], thinking: '', thinkingDuration: 0 },
    ],
    [
      'a capture that spans lines is not a marker',
      '<!--tool_entities:["a",\n"b"]-->\nText',
      { text: '<!--tool_entities:["a",\n"b"]-->\nText', results: [], proposals: [], entities: [], thinking: '', thinkingDuration: 0 },
    ],
    [
      'JSON that is not a list gives an empty list',
      '<!--tool_results:{"tool_name":"x"}--><!--thinking:42-->\nT',
      { text: 'T', results: [], proposals: [], entities: [], thinking: '', thinkingDuration: 0 },
    ],
  ])('%s', (_name, content, expected) => {
    expect(readMarkers(content)).toEqual(expected);
  });
});

describe('writing the markers back', () => {
  test.each([
    ['visible text alone without markers', { results: [], proposals: [], entities: [], thinking: '', thinkingDuration: 3, text: '\n\nHello' }, 'Hello'],
    [
      'results, proposals, entities, then thinking and its duration',
      { results: [result], proposals: [proposal], entities: ['Mara'], thinking: 'why', thinkingDuration: 4, text: 'Hi' },
      `<!--tool_results:${JSON.stringify([result])}--><!--tool_proposals:${JSON.stringify([proposal])}--><!--tool_entities:["Mara"]--><!--thinking:"why"--><!--thinking_duration:4-->\nHi`,
    ],
    [
      'a ">" inside the JSON cannot close the marker',
      { results: [], proposals: [], entities: ['a-->b'], thinking: '', thinkingDuration: 0, text: 'x' },
      '<!--tool_entities:["a--\\u003eb"]-->\nx',
    ],
  ])('%s', (_name, parts, expected) => {
    expect(writeMarkers(parts)).toBe(expected);
  });

  test('a round trip drops the calls marker and keeps thinking, its duration and text with "-->"', () => {
    const stored = `<!--tool_proposals:${JSON.stringify([proposal])}--><!--tool_calls:[{"id":"c"}]--><!--thinking:"a\\u003eb"--><!--thinking_duration:12-->\nSee --> here`;
    const parts = readMarkers(stored);
    parts.proposals[0].status = 'accepted';
    const written = writeMarkers(parts);
    expect(written).not.toContain('tool_calls');
    expect(readMarkers(written)).toEqual({ ...parts, text: 'See --> here' });
    expect(readMarkers(written).thinking).toBe('a>b');
    expect(readMarkers(written).thinkingDuration).toBe(12);
  });

  test('the tools used come from results then proposals, each once', () => {
    const content = `<!--tool_results:[{"tool_name":"b"},{"tool_name":"a"}]--><!--tool_proposals:[{"tool_name":"a"},{"tool_name":"c"}]-->\nx`;
    expect(toolsUsed(content)).toEqual(['b', 'a', 'c']);
    expect(toolsUsed('plain')).toEqual([]);
  });
});
