import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { contextIndicator, estimateUsage, INACTIVITY_MS, streamChat, TIMED_OUT, type StreamHandlers } from './streamChat';
import type { ChatStreamEvent } from '../model/chatTypes';

const args = { projectId: 'p', groupId: 'g', message: 'Hi', history: [], bookId: null, sceneId: null, mentions: null, activePage: 'editor' };

function recorder() {
  const seen: Array<[string, unknown]> = [];
  const handlers = new Proxy({} as StreamHandlers, {
    get: (_target, name: string) => (value: unknown) => seen.push([name, value]),
  });
  return { seen, handlers };
}

/** A back end whose chat turn stays open until `finish` is called; `send` delivers one event. */
function turnBackEnd() {
  let send: (event: ChatStreamEvent) => void = () => {};
  let finish: (failure?: unknown) => void = () => {};
  const backEnd = fakeBackEnd({
    chat_send_message: (a) =>
      new Promise((resolve, reject) => {
        const channel = a.onEvent as { id: string };
        send = (event) => backEnd.channels.deliver(channel.id, event);
        finish = (failure) => (failure === undefined ? resolve(null) : reject(failure));
      }),
    chat_cancel_generation: () => null,
  });
  return { backEnd, send: (event: ChatStreamEvent) => send(event), finish: (failure?: unknown) => finish(failure) };
}

const flush = () => new Promise<void>((resolve) => queueMicrotask(resolve));

describe('streamChat', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test('every event goes to its handler with the command arguments sent once', async () => {
    const turn = turnBackEnd();
    const { seen, handlers } = recorder();
    streamChat(args, handlers);
    await flush();
    const events: ChatStreamEvent[] = [
      { type: 'status', data: 'Retrieving context...' },
      { type: 'route', data: { task_type: 'question', title: 'Harbour', write_action: false } },
      { type: 'context_usage', data: { used_chars: 10, budget_chars: 100, message_count: 2 } },
      { type: 'thinking', data: 'mm' },
      { type: 'token', data: 'Hel' },
      { type: 'tool_activity', data: { tool_name: 'read_entity', label: 'Reading Mara', status: 'running', kind: 'read' } },
      { type: 'tool_proposals', data: [{ tool_name: 'create_item', arguments: { name: 'Key' }, status: 'proposed' }] },
      { type: 'memory_saved', data: { content: 'x', category: 'note' } },
      { type: 'outline_preview', data: { preview_id: 'o1' } },
      { type: 'trace', data: { steps: [], total_ms: 5 } },
      { type: 'done', data: { content: 'Hello', message_id: null } },
    ];
    events.forEach(turn.send);
    expect(seen.map(([name]) => name)).toEqual([
      'status', 'route', 'contextUsage', 'thinking', 'token', 'toolActivity', 'toolProposals', 'memorySaved', 'outlinePreview', 'trace', 'done',
    ]);
    expect(seen[10][1]).toEqual({ content: 'Hello', message_id: null });
    const sent = turn.backEnd.calls.find((c) => c.command === 'chat_send_message')!.args;
    expect(sent).toMatchObject({ ...args, onEvent: expect.stringMatching(/^__CHANNEL__:/) });
  });

  test('300 seconds without an event report the time-out once; each event restarts the clock; a later done is still handled', async () => {
    const turn = turnBackEnd();
    const { seen, handlers } = recorder();
    streamChat(args, handlers);
    await flush();
    vi.advanceTimersByTime(INACTIVITY_MS - 1);
    turn.send({ type: 'status', data: 'Generating response...' });
    vi.advanceTimersByTime(INACTIVITY_MS - 1);
    expect(seen.filter(([name]) => name === 'error')).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(seen.filter(([name]) => name === 'error')).toEqual([['error', TIMED_OUT]]);
    vi.advanceTimersByTime(INACTIVITY_MS * 3);
    expect(seen.filter(([name]) => name === 'error')).toHaveLength(1);
    turn.send({ type: 'done', data: { content: 'Late', message_id: 'm1' } });
    expect(seen.at(-1)).toEqual(['done', { content: 'Late', message_id: 'm1' }]);
    expect(TIMED_OUT).toBe('Response timed out — the backend may have encountered an internal error. Please try again.');
  });

  test('after cancel only "done" is handled, and chat_cancel_generation is called once', async () => {
    const turn = turnBackEnd();
    const { seen, handlers } = recorder();
    const stream = streamChat(args, handlers);
    await flush();
    turn.send({ type: 'token', data: 'Par' });
    stream.cancel();
    stream.cancel();
    turn.send({ type: 'token', data: 'tial' });
    turn.send({ type: 'error', data: 'late error' });
    vi.advanceTimersByTime(INACTIVITY_MS * 2);
    turn.send({ type: 'done', data: { content: 'Partial reply', message_id: 'm2' } });
    expect(seen).toEqual([
      ['token', 'Par'],
      ['done', { content: 'Partial reply', message_id: 'm2' }],
    ]);
    await flush();
    expect(turn.backEnd.calls.filter((c) => c.command === 'chat_cancel_generation')).toHaveLength(1);
  });

  test('a rejected call shows the error message unless the stream already ended', async () => {
    const turn = turnBackEnd();
    const { seen, handlers } = recorder();
    streamChat(args, handlers);
    await flush();
    turn.finish({ type: 'invalid', message: 'Invalid project: Settings error: broken' });
    await vi.runAllTimersAsync();
    expect(seen).toEqual([['error', 'Invalid project: Settings error: broken']]);

    const second = turnBackEnd();
    const other = recorder();
    streamChat(args, other.handlers).cancel();
    await flush();
    second.finish('gone');
    await vi.runAllTimersAsync();
    expect(other.seen).toEqual([]);
  });
});

describe('the context indicator', () => {
  test.each([
    [{ used_chars: 8000, budget_chars: 128000, message_count: 0 }, 6, 'low', 'Context 6% used.'],
    [{ used_chars: 64000, budget_chars: 128000, message_count: 3 }, 50, 'medium', 'Context 50% full. Consider starting a new chat when the conversation wraps up.'],
    [
      { used_chars: 102400, budget_chars: 128000, message_count: 9 },
      80,
      'high',
      'Context 80% full. Long conversations cost more per message. Starting a new chat preserves your project memory.',
    ],
    [{ used_chars: 500000, budget_chars: 128000, message_count: 9 }, 100, 'high', expect.stringContaining('Context 100% full.')],
    [{ used_chars: 63359, budget_chars: 128000, message_count: 1 }, 49, 'low', 'Context 49% used.'],
  ])('%o', (usage, percent, level, tooltip) => {
    expect(contextIndicator(usage)).toEqual({ percent, level, tooltip });
  });

  test('the estimate counts the user and assistant messages over 8000', () => {
    expect(estimateUsage([{ role: 'user', content: 'abc' }, { role: 'system', content: 'zzzz' }, { role: 'assistant', content: 'de' }])).toEqual({
      used_chars: 8005,
      budget_chars: 128000,
      message_count: 2,
    });
  });
});
