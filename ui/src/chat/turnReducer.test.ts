import { describe, expect, it } from 'vitest';
import type { ToolProposal } from '../model/chatTypes';
import { newStreaming, reduceTurn, type StreamingMessage, type TurnEvent } from './turnReducer';

/** Runs the events at their times (ms) from a fresh message whose status is "Analysing message...". */
function run(events: [number, TurnEvent][]): StreamingMessage {
  return events.reduce((message, [at, event]) => reduceTurn(message, event, at), newStreaming('g1', 'Analysing message...'));
}

const proposal = (tool_name: string) => ({ tool_name, arguments: {}, status: 'proposed' }) as ToolProposal;

describe('a turn over its stream events', () => {
  it.each<[string, [number, TurnEvent][], Partial<StreamingMessage>]>([
    ['a status replaces the last', [[0, { kind: 'status', text: 'Reading the outline...' }]], { status: 'Reading the outline...', text: '' }],
    ['tokens append and clear the status', [[0, { kind: 'token', text: 'The ' }], [5, { kind: 'token', text: 'tide' }]], { text: 'The tide', status: '', thinkingSeconds: null }],
    [
      'reasoning is timed from its first piece to the first token, rounded',
      [[1000, { kind: 'thinking', text: 'Hm' }], [2000, { kind: 'thinking', text: 'm.' }], [3600, { kind: 'token', text: 'A' }], [9000, { kind: 'token', text: 'B' }]],
      { thinking: 'Hmm.', thinkingStartedAt: 1000, thinkingSeconds: 3, text: 'AB' },
    ],
    [
      'an activity of the same tool and label is replaced in place; another is added',
      [
        [0, { kind: 'toolActivity', activity: { tool_name: 'read_outline', label: 'Outline', status: 'running', kind: 'read' } }],
        [1, { kind: 'toolActivity', activity: { tool_name: 'read_entity', label: 'Mara', status: 'running', kind: 'read' } }],
        [2, { kind: 'toolActivity', activity: { tool_name: 'read_outline', label: 'Outline', status: 'done', kind: 'read' } }],
      ],
      {
        status: '',
        activities: [
          { tool_name: 'read_outline', label: 'Outline', status: 'done', kind: 'read' },
          { tool_name: 'read_entity', label: 'Mara', status: 'running', kind: 'read' },
        ],
      },
    ],
    [
      'proposals accumulate; the route is kept',
      [[0, { kind: 'toolProposals', proposals: [proposal('create_character')] }], [1, { kind: 'route', decision: { task_type: 'write' } }], [2, { kind: 'toolProposals', proposals: [proposal('create_item')] }]],
      { proposals: [proposal('create_character'), proposal('create_item')], route: { task_type: 'write' }, status: 'Analysing message...' },
    ],
  ])('%s', (_, events, expected) => {
    expect(run(events)).toMatchObject(expected);
  });
});
