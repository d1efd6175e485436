import { beforeEach, describe, expect, test } from 'vitest';
import { useFocusStore } from '../base/focusStore';
import { fakeBackEnd, type Handler } from '../test/fakeBackEnd';
import { useChatStore } from './chatStore';
import { readMarkers } from './markers';
import type { ChatGroup, ChatMessage, ChatStreamEvent, ToolProposal } from '../model/chatTypes';

const group = (id: string, name: string): ChatGroup => ({ id, name, category: 'brainstorm', system_prompt: '', created_at: '', updated_at: '' });
const stored = (id: string, role: string, content: string): ChatMessage => ({ id, group_id: 'g1', role, content, token_count: null, created_at: '' });
const proposal = (tool_name: string, args: Record<string, unknown>, status: ToolProposal['status'] = 'proposed'): ToolProposal => ({
  tool_name,
  arguments: args,
  status,
});
const withProposals = (list: ToolProposal[]) => `<!--tool_proposals:${JSON.stringify(list)}--><!--tool_calls:[{"id":"x"}]-->\nHere you go.`;

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function backEnd(extra: Record<string, Handler> = {}) {
  let send: (event: ChatStreamEvent) => void = () => {};
  const fake = fakeBackEnd({
    create_chat_group: () => group('g1', 'New conversation'),
    add_chat_message: () => ({}),
    update_chat_group: () => null,
    update_chat_message_content: () => null,
    chat_cancel_generation: () => null,
    chat_send_message: (args) =>
      new Promise(() => {
        send = (event) => fake.channels.deliver((args.onEvent as { id: string }).id, event);
      }),
    ...extra,
  });
  return { fake, send: (event: ChatStreamEvent) => send(event) };
}

const state = () => useChatStore.getState();
const calls = (fake: ReturnType<typeof fakeBackEnd>, command: string) => fake.calls.filter((c) => c.command === command);

function openMessage(content: string, id = 'm1') {
  useChatStore.setState({ projectId: 'p', groups: [group('g1', 'Plans')], activeGroupId: 'g1', messages: [stored(id, 'assistant', content)] });
}

const proposalsOf = (id = 'm1') => readMarkers(state().messages.find((m) => m.id === id)!.content).proposals;

beforeEach(() => {
  state().reset();
  useFocusStore.setState({ bookId: 'b1', sceneId: 's1', activePage: 'editor' });
});

describe('sending a message', () => {
  test('without a conversation one is made first; the message shows at once and the reply under a local id renames it', async () => {
    const { fake, send } = backEnd();
    useChatStore.setState({ projectId: 'p' });
    await state().sendMessage('p', 'Who is @[Character:Mara] really, and what does she want from the harbour?', ['Mara', 'Mara']);
    expect(calls(fake, 'create_chat_group')[0].args).toEqual({ projectId: 'p', name: 'New conversation', category: 'brainstorm' });
    expect(state().messages.map((m) => [m.role, m.id.startsWith('temp-')])).toEqual([['user', true]]);
    expect(state().streaming?.status).toBe('Analysing message...');
    await settle();
    expect(calls(fake, 'add_chat_message')[0].args).toEqual({
      projectId: 'p',
      groupId: 'g1',
      role: 'user',
      content: 'Who is @[Character:Mara] really, and what does she want from the harbour?',
      tokenCount: null,
    });
    expect(calls(fake, 'chat_send_message')[0].args).toMatchObject({
      projectId: 'p',
      groupId: 'g1',
      history: [],
      bookId: 'b1',
      sceneId: 's1',
      mentions: ['Mara'],
      activePage: 'editor',
    });
    send({ type: 'route', data: { task_type: 'question', title: '', write_action: false } });
    send({ type: 'token', data: 'She ' });
    expect(state().streaming).toMatchObject({ text: 'She ', status: '' });
    send({ type: 'token', data: 'waits.' });
    send({ type: 'done', data: { content: 'She waits.', message_id: null } });
    await settle();
    const replyMessage = state().messages[1];
    expect(replyMessage).toMatchObject({ role: 'assistant', content: 'She waits.', route_type: 'question' });
    expect(replyMessage.id).toMatch(/^resp-\d+$/);
    expect(state().generating).toBe(false);
    expect(calls(fake, 'update_chat_group')[0].args).toEqual({ projectId: 'p', id: 'g1', name: 'Who is @[Character:Mara] really, and wha...' });
    expect(state().groups[0].name).toBe('Who is @[Character:Mara] really, and wha...');
    // A reply that was not stored takes no rating and no decision.
    state().rate('p', replyMessage.id, 'up');
    expect(state().messageFeedback).toEqual({});
    expect(calls(fake, 'set_message_feedback')).toEqual([]);
  });

  test('Stop keeps the text so far; a late done replaces it under its own id, once', async () => {
    const { fake, send } = backEnd();
    useChatStore.setState({ projectId: 'p', groups: [group('g1', 'Plans')], activeGroupId: 'g1' });
    await state().sendMessage('p', 'Tell me');
    await settle();
    send({ type: 'token', data: 'Once upon' });
    state().stop();
    const partial = state().messages[1];
    expect(partial.id).toMatch(/^partial-\d+$/);
    expect(partial.content).toBe('Once upon\n\n*(generation cancelled)*');
    expect(state().generating).toBe(false);
    await settle();
    expect(calls(fake, 'chat_cancel_generation')).toHaveLength(1);
    send({ type: 'token', data: ' a time' });
    send({ type: 'done', data: { content: 'Once upon a time', message_id: 'm9' } });
    expect(state().messages.map((m) => [m.id, m.content])).toEqual([
      [state().messages[0].id, 'Tell me'],
      ['m9', 'Once upon a time'],
    ]);
    expect(calls(fake, 'update_chat_group')).toEqual([]);
  });

  test('Stop before any text drops the streaming message, and an empty late done adds nothing', async () => {
    const { send } = backEnd();
    useChatStore.setState({ projectId: 'p', groups: [group('g1', 'Plans')], activeGroupId: 'g1' });
    await state().sendMessage('p', 'Tell me');
    await settle();
    state().stop();
    send({ type: 'done', data: { content: '', message_id: null } });
    expect(state().messages).toHaveLength(1);
    expect(state().streaming).toBeNull();
  });

  test('an error keeps the failed send; Retry sends it again with the stored history and no new store', async () => {
    const { fake, send } = backEnd();
    useChatStore.setState({
      projectId: 'p',
      groups: [group('g1', 'Plans')],
      activeGroupId: 'g1',
      messages: [stored('u0', 'user', 'Earlier'), stored('a0', 'assistant', withProposals([proposal('create_item', { name: 'Key' }, 'accepted')]))],
    });
    await state().sendMessage('p', 'Again');
    await settle();
    send({ type: 'error', data: 'Model unavailable' });
    expect(state().error).toBe('Model unavailable');
    expect(state().failedSend?.message).toBe('Again');
    state().retry();
    expect(state().streaming?.status).toBe('Retrying...');
    await settle();
    const retried = calls(fake, 'chat_send_message')[1].args;
    expect(retried.history).toEqual([
      { role: 'user', content: 'Earlier' },
      { role: 'assistant', content: withProposals([proposal('create_item', { name: 'Key' }, 'accepted')]) },
    ]);
    expect(calls(fake, 'chat_send_message')[0].args.history).toEqual([
      { role: 'user', content: 'Earlier' },
      {
        role: 'assistant',
        content: 'Here you go.\n\n[ALREADY APPLIED: The user accepted these proposals and they have been executed: create_item(Key). Do NOT re-propose them.]',
      },
    ]);
    expect(calls(fake, 'add_chat_message')).toHaveLength(1);
  });
});

describe('decisions on proposals', () => {
  test('Accept All sends the proposed ones in one batch and writes every result back without the calls marker', async () => {
    const { fake } = backEnd({
      execute_batch: (args) =>
        (args.proposals as Array<{ tool_name: string }>).map((p, k) => ({ tool_name: p.tool_name, success: k !== 1, message: k === 1 ? 'Already there' : 'ok', data: null })),
    });
    openMessage(
      withProposals([
        proposal('create_item', { name: 'Key' }),
        proposal('create_location', { name: 'Port' }, 'dismissed'),
        proposal('create_book', { title: 'Two' }),
        proposal('create_chapter', { title: 'Three', book_name: 'Two' }),
      ]),
    );
    await state().acceptAll('p', 'm1');
    expect(calls(fake, 'execute_batch')[0].args).toEqual({
      projectId: 'p',
      bookId: 'b1',
      sceneId: 's1',
      proposals: [
        { tool_name: 'create_item', arguments: { name: 'Key' } },
        { tool_name: 'create_book', arguments: { title: 'Two' } },
        { tool_name: 'create_chapter', arguments: { title: 'Three', book_name: 'Two' } },
      ],
    });
    expect(proposalsOf().map((p) => [p.status, p.error_message])).toEqual([
      ['accepted', undefined],
      ['dismissed', undefined],
      ['error', 'Already there'],
      ['accepted', undefined],
    ]);
    const written = calls(fake, 'update_chat_message_content').at(-1)!.args;
    expect(written.messageId).toBe('m1');
    expect(written.content).not.toContain('tool_calls');
    expect(written.content).toBe(state().messages[0].content);
  });

  test('a rejected batch turns every sent proposal into an error with the rejection text', async () => {
    backEnd({ execute_batch: () => Promise.reject({ type: 'invalid', message: 'Invalid project: gone' }) });
    openMessage(withProposals([proposal('create_item', { name: 'A' }), proposal('create_item', { name: 'B' }), proposal('create_item', { name: 'C' })]));
    await state().acceptAll('p', 'm1');
    expect(proposalsOf().map((p) => [p.status, p.error_message])).toEqual(Array(3).fill(['error', 'Invalid project: gone']));
    expect(state().busy).toEqual({});
  });

  test('two decisions taken at once on one message do not undo each other', async () => {
    const resolvers: Array<() => void> = [];
    const { fake } = backEnd({
      execute_tool_call: (args) => new Promise((resolve) => resolvers.push(() => resolve({ tool_name: args.toolName, success: true, message: 'ok' }))),
    });
    openMessage(withProposals([proposal('create_item', { name: 'A' }), proposal('create_book', { title: 'B' })]));
    const first = state().acceptProposal('p', 'm1', 0);
    const second = state().acceptProposal('p', 'm1', 1);
    state().setStatuses('p', 'm1', [1], 'dismissed');
    await settle();
    expect(state().busy).toEqual({ 'm1:0': true, 'm1:1': true });
    // A busy card cannot send again.
    await state().acceptProposal('p', 'm1', 0);
    expect(calls(fake, 'execute_tool_call')).toHaveLength(2);
    resolvers[1]();
    await second;
    resolvers[0]();
    await first;
    expect(proposalsOf().map((p) => p.status)).toEqual(['accepted', 'accepted']);
  });

  test('an item in conflict shows as such and Overwrite sends the update tool with the same arguments', async () => {
    const { fake } = backEnd({
      execute_tool_call: (args) =>
        args.toolName === 'create_item'
          ? { tool_name: 'create_item', success: false, message: 'Item "Lamp" already exists.', data: { conflict: true } }
          : { tool_name: 'update_item', success: true, message: 'Updated' },
    });
    openMessage(withProposals([proposal('create_item', { name: 'Lamp', description: 'Brass' })]));
    await state().acceptProposal('p', 'm1', 0);
    expect(proposalsOf()[0]).toMatchObject({ status: 'error', conflict: true, error_message: 'Item "Lamp" already exists.' });
    expect(proposalsOf()[0]._retryTs).toEqual(expect.any(Number));
    await state().acceptProposal('p', 'm1', 0);
    expect(calls(fake, 'execute_tool_call').map((c) => [c.args.toolName, c.args.arguments])).toEqual([
      ['create_item', { name: 'Lamp', description: 'Brass' }],
      ['update_item', { name: 'Lamp', description: 'Brass' }],
    ]);
    expect(proposalsOf()[0]).toEqual(proposal('create_item', { name: 'Lamp', description: 'Brass' }, 'accepted'));
  });

  test('a group sends its relationships only once the primary succeeds; Retry then resends only the failed ones', async () => {
    let relationshipFails = true;
    const { fake } = backEnd({
      execute_tool_call: (args) => {
        if (args.toolName === 'create_character') return { tool_name: 'create_character', success: true, message: 'Created Mara' };
        const failing = relationshipFails && (args.arguments as { character_b: string }).character_b === 'Tom';
        return { tool_name: 'create_relationship', success: !failing, message: failing ? 'No character Tom' : 'Linked' };
      },
    });
    openMessage(
      withProposals([
        proposal('create_character', { name: 'Mara' }),
        proposal('create_relationship', { character_a: 'mara', character_b: 'Tom' }),
        proposal('create_relationship', { character_a: 'Ana', character_b: 'MARA' }),
      ]),
    );
    await state().acceptGroup('p', 'm1', 0, [1, 2]);
    expect(proposalsOf().map((p) => p.status)).toEqual(['accepted', 'error', 'accepted']);
    relationshipFails = false;
    await state().acceptGroup('p', 'm1', 0, [1, 2]);
    expect(calls(fake, 'execute_tool_call').map((c) => `${c.args.toolName}:${(c.args.arguments as { character_b?: string }).character_b ?? ''}`)).toEqual([
      'create_character:',
      'create_relationship:Tom',
      'create_relationship:MARA',
      'create_relationship:Tom',
    ]);
    expect(proposalsOf().map((p) => p.status)).toEqual(['accepted', 'accepted', 'accepted']);
  });

  test('a primary that fails keeps its relationships unsent', async () => {
    const { fake } = backEnd({ execute_tool_call: () => ({ tool_name: 'create_character', success: false, message: 'Name taken' }) });
    openMessage(withProposals([proposal('create_character', { name: 'Mara' }), proposal('create_relationship', { character_a: 'Mara', character_b: 'Tom' })]));
    await state().acceptGroup('p', 'm1', 0, [1]);
    expect(calls(fake, 'execute_tool_call')).toHaveLength(1);
    expect(proposalsOf().map((p) => p.status)).toEqual(['error', 'proposed']);
  });

  test('editing a prose proposal twice keeps the first text; accepting sends the edit and the original', async () => {
    const { fake } = backEnd({ execute_tool_call: () => ({ tool_name: 'write_scene', success: true, message: 'Written', entity_id: 's7' }), update_scene_status: () => null });
    openMessage(withProposals([proposal('write_scene', { scene_id: 's7', content: 'Model text' })]));
    state().saveProseEdit('p', 'm1', 0, 'First edit');
    state().saveProseEdit('p', 'm1', 0, 'Second edit');
    expect(proposalsOf()[0]).toMatchObject({ _originalContent: 'Model text', arguments: { content: 'Second edit' } });
    await state().acceptProposal('p', 'm1', 0);
    expect(calls(fake, 'execute_tool_call')[0].args.arguments).toEqual({ scene_id: 's7', content: 'Second edit', _original_content: 'Model text' });
    expect(calls(fake, 'update_scene_status')[0].args).toEqual({ projectId: 'p', id: 's7', status: 'ai_updated' });
  });

  test('decisions on messages under local ids change nothing', async () => {
    const { fake } = backEnd({ execute_tool_call: () => ({ success: true }) });
    openMessage(withProposals([proposal('create_item', { name: 'A' })]), 'resp-1');
    await state().acceptProposal('p', 'resp-1', 0);
    state().setStatuses('p', 'resp-1', [0], 'dismissed');
    expect(calls(fake, 'execute_tool_call')).toEqual([]);
    expect(proposalsOf('resp-1')[0].status).toBe('proposed');
  });

  test('annotating the outline preview marks the newest preview result only', () => {
    const preview = '<!--tool_results:[{"tool_name":"manage_outline","success":true,"message":"Preview","entity_type":"outline_preview"}]-->\nOutline';
    const { fake } = backEnd();
    useChatStore.setState({ projectId: 'p', activeGroupId: 'g1', messages: [stored('a', 'assistant', preview), stored('b', 'assistant', preview), stored('c', 'user', 'ok')] });
    state().annotateOutlinePreview('p', 'accepted');
    expect(readMarkers(state().messages[1].content).results[0].outline_status).toBe('accepted');
    expect(readMarkers(state().messages[0].content).results[0].outline_status).toBeUndefined();
    expect(calls(fake, 'update_chat_message_content').map((c) => c.args.messageId)).toEqual(['b']);
  });
});

describe('conversations over a reload', () => {
  beforeEach(() => window.sessionStorage.clear());

  const messages = { g2: [stored('m2', 'user', 'About the storm')] } as Record<string, ChatMessage[]>;
  const listing = (groups: ChatGroup[]) =>
    fakeBackEnd({
      list_chat_groups: () => groups,
      retry_unsent_feedback: () => null,
      get_chat_messages: (args) => messages[String(args.groupId)] ?? [],
      get_group_feedback: () => [],
      delete_chat_group: () => null,
    });
  /** What a reload of the page does to the store: it starts empty and loads the list. */
  const reload = async () => {
    state().reset();
    await state().loadGroups('p');
  };

  test.each<[string, () => Promise<void>, string | null]>([
    ['the open conversation opens again', async () => state().selectGroup('p', 'g2'), 'g2'],
    ['a new conversation opens again', async () => void (await state().newGroup('p')), 'g1'],
    ['a deleted conversation does not', async () => {
      await state().selectGroup('p', 'g2');
      await state().removeGroup('p', 'g2');
    }, null],
    ['nor one of another project', async () => {
      await state().selectGroup('other', 'g2');
    }, null],
  ])('%s', async (_name, act, reopened) => {
    const fake = listing([group('g1', 'New conversation'), group('g2', 'Storm'), group('g3', 'Harbour')]);
    fake.handlers.create_chat_group = () => group('g1', 'New conversation');
    await state().loadGroups('p');
    expect(state().activeGroupId).toBeNull();
    await act();
    if (reopened === null) fake.handlers.list_chat_groups = () => [group('g1', 'New conversation'), group('g3', 'Harbour')];
    await reload();
    expect(state().activeGroupId).toBe(reopened);
    if (reopened === 'g2') expect(state().messages.map((m) => m.id)).toEqual(['m2']);
  });

  test('a title another conversation has already gets the first free number', async () => {
    const { fake, send } = backEnd();
    useChatStore.setState({
      projectId: 'p',
      groups: [group('g1', 'New conversation'), group('g2', 'The Tide'), group('g3', 'The Tide (2)')],
      activeGroupId: 'g1',
    });
    await state().sendMessage('p', 'And the tide?');
    await settle();
    send({ type: 'route', data: { task_type: 'question', title: 'The Tide', write_action: false } });
    send({ type: 'done', data: { content: 'It turns.', message_id: 'm5' } });
    await settle();
    expect(calls(fake, 'update_chat_group')[0].args).toEqual({ projectId: 'p', id: 'g1', name: 'The Tide (3)' });
    expect(state().groups.map((g) => g.name)).toEqual(['The Tide (3)', 'The Tide', 'The Tide (2)']);
  });
});
