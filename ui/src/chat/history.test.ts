import { describe, expect, test } from 'vitest';
import { buildHistory, retryHistory } from './history';
import type { ChatMessage } from '../model/chatTypes';

const message = (role: string, content: string, id = `${role}-${content.length}`): ChatMessage => ({
  id,
  group_id: 'g',
  role,
  content,
  token_count: null,
  created_at: '',
});

const proposals = (list: Array<[string, string | null, string]>) =>
  `<!--tool_proposals:${JSON.stringify(list.map(([tool, name, status]) => ({ tool_name: tool, arguments: name ? { name } : {}, status })))}-->`;

describe('the history of a new message', () => {
  test.each([
    ['a user message goes as stored', message('user', '<!--tool_entities:["x"]-->\nHi @[Character:Mara]'), '<!--tool_entities:["x"]-->\nHi @[Character:Mara]'],
    ['an assistant message goes as its visible text', message('assistant', '<!--tool_entities:["Mara"]-->\n\nShe waits.'), 'She waits.'],
    [
      'proposal notes by status, each after a blank line',
      message(
        'assistant',
        `${proposals([
          ['create_character', 'Mara', 'accepted'],
          ['create_item', null, 'accepted'],
          ['create_location', 'Port', 'dismissed'],
          ['write_scene', null, 'proposed'],
          ['create_item', 'Key', 'error'],
        ])}\nDone.`,
      ),
      'Done.\n\n[ALREADY APPLIED: The user accepted these proposals and they have been executed: create_character(Mara), create_item(create_item). Do NOT re-propose them.]' +
        '\n\n[DISMISSED: The user rejected these proposals: create_location(Port). Do NOT re-propose them.]' +
        '\n\n[PENDING REVIEW: These proposals are still awaiting user review: write_scene(write_scene). Do NOT re-propose them.]',
    ],
    [
      'an accepted outline preview with blank text and its result line',
      message('assistant', '<!--tool_results:[{"tool_name":"manage_outline","success":true,"message":"Preview ready","entity_type":"outline_preview","outline_status":"accepted"}]-->\n'),
      '[manage_outline: Preview ready]\n\n[OUTLINE ACCEPTED: The user accepted this outline preview and the changes have been applied. Do NOT re-propose the same changes.]',
    ],
    [
      'a dismissed outline preview',
      message('assistant', '<!--tool_results:[{"tool_name":"manage_outline","success":true,"message":"","entity_type":"outline_preview","outline_status":"dismissed"}]-->\nHere.'),
      'Here.\n\n[OUTLINE DISMISSED: The user dismissed this outline preview. The changes were NOT applied. Discuss further before making new outline changes.]',
    ],
    ['blank text with results but no notes becomes the result lines', message('assistant', '<!--tool_results:[{"tool_name":"create_item","success":true,"message":"Created"},{"tool_name":"x","success":false,"message":""}]-->\n'), '[create_item: Created]'],
    ['empty visible text and no note keeps the stored content', message('assistant', '<!--thinking:"t"--><!--thinking_duration:1-->\n'), '<!--thinking:"t"--><!--thinking_duration:1-->\n'],
  ])('%s', (_name, stored, expected) => {
    expect(buildHistory([stored])).toEqual([{ role: stored.role, content: expected }]);
  });

  test('only user and assistant messages are kept, in order', () => {
    const history = buildHistory([message('user', 'a'), message('system', 's'), message('assistant', 'b')]);
    expect(history.map((item) => item.role)).toEqual(['user', 'assistant']);
  });

  test('a retry sends the stored contents unchanged', () => {
    const stored = `${proposals([['create_item', 'Key', 'accepted']])}\nOk`;
    expect(retryHistory([message('user', 'q'), message('assistant', stored), message('system', 's')])).toEqual([
      { role: 'user', content: 'q' },
      { role: 'assistant', content: stored },
    ]);
  });
});
