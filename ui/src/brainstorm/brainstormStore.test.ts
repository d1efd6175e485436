import { beforeEach, describe, expect, test } from 'vitest';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { useBrainstormStore } from './brainstormStore';
import type { BrainstormEvent } from './types';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const state = () => useBrainstormStore.getState();

/** A back end whose turns stay open; `turns[i](event)` sends on the channel of turn i. */
function backEnd(reject?: string) {
  const turns: Array<(event: BrainstormEvent) => void> = [];
  const fake = fakeBackEnd({
    brainstorm_cancel: () => null,
    brainstorm_send_message: (args) => {
      if (reject) throw { type: 'invalid', message: reject };
      const id = (args.onEvent as { id: string }).id;
      turns.push((event) => fake.channels.deliver(id, event));
      return new Promise(() => {});
    },
  });
  const sends = () => fake.calls.filter((c) => c.command === 'brainstorm_send_message').map((c) => c.args);
  return { fake, turns, sends };
}

beforeEach(() => state().reset());

describe('brainstorm turns', () => {
  test('the opening turn sends no message and runs once; events build the reply, the concept and the outline', async () => {
    const { turns, sends } = backEnd();
    state().startConversation();
    state().startConversation();
    await settle();
    expect(sends()).toEqual([{ messages: [], extractedData: {}, onEvent: expect.stringMatching(/^__CHANNEL__:/) }]);
    expect(state()).toMatchObject({ hasStarted: true, isStreaming: true });
    turns[0]({ type: 'tool_call', data: { name: 'update_book_concept', arguments: { genre: 'mystery', characters: [{ name: 'Unnamed baker', role: 'minor' }] } } });
    turns[0]({ type: 'tool_call', data: { name: 'ready_to_create', arguments: { suggested_title: 'Crumbs' } } });
    turns[0]({ type: 'tool_call', data: { name: 'something_else', arguments: {} } });
    turns[0]({ type: 'token', data: 'Hello ' });
    turns[0]({ type: 'token', data: 'there?' });
    expect(state().streamingContent).toBe('Hello there?');
    turns[0]({ type: 'done', data: { content: 'Hello there?' } });
    expect(state()).toMatchObject({
      messages: [{ role: 'assistant', content: 'Hello there?' }],
      streamingContent: '',
      isStreaming: false,
      extractedConcept: { genre: 'mystery', characters: [] },
      isReadyToCreate: true,
      readyData: { suggested_title: 'Crumbs' },
    });
  });

  test('a message carries the list and the concept of that moment; an error shows and the done after it still appends', async () => {
    const { turns, sends } = backEnd();
    useBrainstormStore.setState({ hasStarted: true, extractedConcept: { genre: 'romance' }, messages: [{ role: 'assistant', content: 'Hi?' }] });
    state().sendMessage('A love story');
    state().sendMessage('ignored while a turn runs');
    await settle();
    expect(sends()).toHaveLength(1);
    expect(sends()[0]).toMatchObject({ messages: [{ role: 'assistant', content: 'Hi?' }, { role: 'user', content: 'A love story' }], extractedData: { genre: 'romance' } });
    turns[0]({ type: 'token', data: 'Half' });
    turns[0]({ type: 'error', data: 'The model is not available' });
    expect(state()).toMatchObject({ error: 'The model is not available', isStreaming: false, streamingContent: '' });
    turns[0]({ type: 'done', data: { content: 'Half' } });
    expect(state().messages.at(-1)).toEqual({ role: 'assistant', content: 'Half' });
  });

  test('a rejected call shows its message', async () => {
    backEnd('Settings error: unreadable');
    state().startConversation();
    await settle();
    expect(state()).toMatchObject({ error: 'Settings error: unreadable', isStreaming: false });
  });

  test('a cancel stops waiting at once, drops later tokens and keeps the reply that done brings', async () => {
    const { fake, turns } = backEnd();
    state().startConversation();
    await settle();
    turns[0]({ type: 'token', data: 'Par' });
    state().cancel();
    expect(state()).toMatchObject({ isStreaming: false, streamingContent: '' });
    turns[0]({ type: 'token', data: 'tial' });
    expect(state().streamingContent).toBe('');
    turns[0]({ type: 'done', data: { content: 'Partial' } });
    expect(state().messages).toEqual([{ role: 'assistant', content: 'Partial' }]);
    expect(fake.calls.some((c) => c.command === 'brainstorm_cancel')).toBe(true);
  });

  test('a reset drops every event of the turn begun before it', async () => {
    const { turns } = backEnd();
    state().startConversation();
    await settle();
    state().reset();
    state().startConversation();
    await settle();
    turns[0]({ type: 'tool_call', data: { name: 'update_book_concept', arguments: { genre: 'horror' } } });
    turns[0]({ type: 'tool_call', data: { name: 'ready_to_create', arguments: { suggested_title: 'Old' } } });
    turns[0]({ type: 'token', data: 'Old reply' });
    turns[0]({ type: 'error', data: 'Old failure' });
    turns[0]({ type: 'done', data: { content: 'Old reply' } });
    expect(state()).toMatchObject({ messages: [], extractedConcept: {}, isReadyToCreate: false, readyData: null, error: null, streamingContent: '', isStreaming: true });
    turns[1]({ type: 'done', data: { content: 'New?' } });
    expect(state().messages).toEqual([{ role: 'assistant', content: 'New?' }]);
  });

  test('a turn begun after a reset waits for the cancel to be answered, so the cancel cannot stop it', async () => {
    let answer: () => void = () => {};
    const fake = fakeBackEnd({
      brainstorm_cancel: () => new Promise<null>((resolve) => (answer = () => resolve(null))),
      brainstorm_send_message: () => new Promise(() => {}),
    });
    state().reset();
    state().startConversation();
    await settle();
    expect(fake.calls.map((c) => c.command)).toEqual(['brainstorm_cancel']);
    answer();
    await settle();
    expect(fake.calls.map((c) => c.command)).toEqual(['brainstorm_cancel', 'brainstorm_send_message']);
  });
});
