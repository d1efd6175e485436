import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useLayoutStore } from '../base/layoutStore';
import { setTransport } from '../ipc';
import { fakeBackEnd, type Handler } from '../test/fakeBackEnd';
import { ChatPanel } from './ChatPanel';
import { useChatStore } from './chatStore';
import type { ChatGroup, ChatMessage } from '../model/chatTypes';

const group = (id: string, name: string): ChatGroup => ({ id, name, category: 'brainstorm', system_prompt: '', created_at: '', updated_at: '' });
const message = (id: string, role: string, content: string): ChatMessage => ({ id, group_id: 'g1', role, content, token_count: null, created_at: '' });
const proposals = (list: Array<[string, Record<string, unknown>]>) =>
  `<!--tool_proposals:${JSON.stringify(list.map(([tool_name, args]) => ({ tool_name, arguments: args, status: 'proposed' })))}-->\nSuggestions.`;

function setUp(handlers: Record<string, Handler> = {}) {
  return fakeBackEnd({
    list_chat_groups: () => [],
    retry_unsent_feedback: () => 0,
    create_chat_group: () => group('g9', 'New conversation'),
    get_group_feedback: () => [],
    update_chat_message_content: () => null,
    ...handlers,
  });
}

async function openConversation(messages: ChatMessage[], back = setUp({ list_chat_groups: () => [group('g1', 'Harbour')], get_chat_messages: () => messages })) {
  render(<ChatPanel projectId="p1" hidden={false} />);
  fireEvent.click(screen.getByRole('button', { name: 'Conversations' }));
  fireEvent.click(await screen.findByRole('button', { name: 'Harbour' }));
  await waitFor(() => expect(useChatStore.getState().messages).toHaveLength(messages.length));
  return back;
}

beforeEach(() => {
  useChatStore.getState().reset();
  useLayoutStore.setState({ chatPanelOpen: true, chatPanelWidth: 360 });
});
afterEach(() => setTransport(null));

describe('ChatPanel', () => {
  it('the empty list reads "No conversations yet" and "+" puts "New conversation" at the top, active, with the list closed', async () => {
    const back = setUp({ list_chat_groups: () => [] });
    render(<ChatPanel projectId="p1" hidden={false} />);
    await waitFor(() => expect(back.calls.map((c) => c.command)).toEqual(expect.arrayContaining(['retry_unsent_feedback', 'list_chat_groups'])));
    expect(document.querySelector('aside.chat-panel')).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Conversations' }));
    const list = screen.getByRole('region', { name: 'Conversations' });
    expect(within(list).getByText('No conversations yet')).toBeTruthy();
    await act(async () => void fireEvent.click(within(list).getByRole('button', { name: 'New conversation' })));
    expect(screen.queryByRole('region', { name: 'Conversations' })).toBeNull();
    expect(back.calls.find((c) => c.command === 'create_chat_group')?.args).toEqual({ projectId: 'p1', name: 'New conversation', category: 'brainstorm' });
    fireEvent.click(screen.getByRole('button', { name: 'Conversations' }));
    const row = screen.getByRole('button', { name: 'New conversation', current: true });
    expect(row.closest('li')?.className).toContain('chat-list__row--active');
  });

  it('three proposals are in batch mode; Exclude leaves two of three included', async () => {
    await openConversation([
      message('u1', 'user', 'Ideas?'),
      message('a1', 'assistant', proposals([['create_item', { name: 'Key' }], ['create_book', { title: 'Two' }], ['create_location', { name: 'Port', scene_number: 3 }]])),
    ]);
    expect(screen.getByText('3 of 3 included')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Accept All (3)' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Dismiss All' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Accept' })).toBeNull();
    fireEvent.click(screen.getAllByRole('button', { name: 'Exclude' })[0]);
    expect(screen.getByText('2 of 3 included')).toBeTruthy();
    expect(screen.getByText('Excluded')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Include' })).toBeTruthy();
  });

  it('two plain proposals each have Accept and Dismiss, and number arguments are not listed', async () => {
    await openConversation([
      message('a1', 'assistant', proposals([['create_item', { name: 'Key', description: 'Brass' }], ['create_scene', { chapter_name: 'One', title: 'Dawn', scene_number: 2 }]])),
    ]);
    expect(screen.getAllByRole('button', { name: 'Accept' })).toHaveLength(2);
    expect(screen.getAllByRole('button', { name: 'Dismiss' })).toHaveLength(2);
    expect(screen.getByText('New Item')).toBeTruthy();
    expect(screen.getByText('New Scene')).toBeTruthy();
    expect(screen.queryByText('scene_number')).toBeNull();
  });

  it('a reply that was not stored has no rating buttons and its cards decide nothing', async () => {
    const back = setUp({ execute_tool_call: () => ({ success: true }) });
    render(<ChatPanel projectId="p1" hidden={false} />);
    act(() =>
      useChatStore.setState({
        projectId: 'p1',
        groups: [group('g1', 'Harbour')],
        activeGroupId: 'g1',
        messages: [message('resp-17', 'assistant', proposals([['create_item', { name: 'Key' }], ['create_book', { title: 'Two' }]]))],
      }),
    );
    const accepts = screen.getAllByRole('button', { name: 'Accept' }) as HTMLButtonElement[];
    expect(accepts.map((button) => button.disabled)).toEqual([true, true]);
    expect(screen.queryByTitle('Good response')).toBeNull();
    fireEvent.click(accepts[0]);
    expect(back.calls.filter((c) => c.command === 'execute_tool_call')).toEqual([]);
  });

  it('"@" offers story-bible entries; the chosen one shows as "@Name" and is sent as its token and mention', async () => {
    const back = setUp({
      suggest_canon_entities: () => [{ id: 'c1', name: 'Mara', entity_type: 'character', subtitle: 'Protagonist' }],
      add_chat_message: () => ({}),
      chat_send_message: () => new Promise(() => {}),
    });
    render(<ChatPanel projectId="p1" hidden={false} />);
    act(() => useChatStore.setState({ projectId: 'p1', groups: [group('g1', 'Harbour')], activeGroupId: 'g1' }));
    const box = screen.getByRole('textbox', { name: 'Message' }) as HTMLTextAreaElement;
    fireEvent.change(box, { target: { value: 'Who is @Ma', selectionStart: 10 } });
    fireEvent.mouseDown(await screen.findByRole('option', { name: /Mara/ }));
    expect(box.value).toBe('Who is @Mara ');
    expect(back.calls.find((c) => c.command === 'suggest_canon_entities')?.args).toEqual({ projectId: 'p1', query: 'Ma' });
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Send' })));
    await waitFor(() => expect(back.calls.find((c) => c.command === 'chat_send_message')?.args).toMatchObject({ message: 'Who is @[Character:Mara] ', mentions: ['Mara'] }));
    expect(screen.getByRole('button', { name: 'Stop' })).toBeTruthy();
    expect(screen.getByText('Analysing message...')).toBeTruthy();
    expect(document.querySelector('.chat-message--user')?.textContent).toBe('Who is @Mara ');
  });

  it.each([
    ['rewrite', 'Rewrite this passage'],
    ['simplify', 'Simplify this passage'],
    ['add-to-chat', ''],
  ])('the Editor\'s %s opens the panel on its first load with the prompt and the passage, and sends both', async (action, prompt) => {
    useLayoutStore.setState({ chatPanelOpen: false });
    const back = setUp({ add_chat_message: () => ({}), chat_send_message: () => new Promise(() => {}) });
    render(<ChatPanel projectId="p1" hidden={false} />);
    const { executeCommand } = await import('../base/commands');
    const detail = { action, text: 'The tide turned.', from: 3, to: 19, sceneId: 's1', sceneName: 'Scene 1', chapterName: 'Harbour' };
    act(() => void executeCommand('chat.editorAction', detail));
    const box = (await screen.findByRole('textbox', { name: 'Message' })) as HTMLTextAreaElement;
    await waitFor(() => expect(back.calls.map((c) => c.command)).toContain('list_chat_groups'));
    await waitFor(() => expect(useChatStore.getState().projectId).toBe('p1'));
    expect(box.value).toBe(prompt);
    const chip = screen.getByRole('group', { name: 'Selected text' });
    expect(chip.textContent).toContain('The tide turned.');
    expect(chip.textContent).toContain('Harbour · Scene 1');
    fireEvent.change(box, { target: { value: prompt || 'Is this too slow?', selectionStart: 0 } });
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Send' })));
    await waitFor(() => expect(back.calls.some((c) => c.command === 'chat_send_message')).toBe(true));
    const sent = String(back.calls.find((c) => c.command === 'chat_send_message')?.args.message);
    expect(sent).toBe(`${prompt || 'Is this too slow?'}\n\n[SELECTED TEXT from Harbour, Scene 1]\nThe tide turned.\n[/SELECTED TEXT]`);
    expect(screen.queryByRole('group', { name: 'Selected text' })).toBeNull();
    const shown = document.querySelector('.chat-message--user');
    expect(shown?.querySelector('blockquote')?.textContent).toBe('The tide turned.');
  });

  it('thumbs-down opens the six reasons and rates only when one is chosen; thumbs-up is "Good response"', async () => {
    const back = await openConversation([message('a1', 'assistant', 'A **brave** reply <img src=x onerror=alert(1)>')], undefined);
    back.handlers.set_message_feedback = () => null;
    expect(document.querySelector('.chat-message__text strong')?.textContent).toBe('brave');
    expect(document.querySelector('.chat-message img')).toBeNull();
    expect(screen.getByTitle('Good response')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Poor response'));
    const picker = screen.getByRole('menu', { name: 'What went wrong?' });
    expect(within(picker).getAllByRole('menuitem').map((b) => b.textContent)).toEqual([
      'Ignored my instructions',
      'Poor writing quality',
      'Hallucinated / made things up',
      'Wrong tone or style',
      'Continuity error',
      'Other',
    ]);
    expect(back.calls.filter((c) => c.command === 'set_message_feedback')).toEqual([]);
    fireEvent.click(within(picker).getByRole('menuitem', { name: 'Other' }));
    await waitFor(() => expect(back.calls.find((c) => c.command === 'set_message_feedback')?.args).toMatchObject({ messageId: 'a1', rating: 'down', category: 'other', routeType: null, toolsUsed: [] }));
    expect(screen.queryByRole('menu')).toBeNull();
    expect(screen.getByTitle('Poor response').className).toContain('chat-rating__btn--down');
  });

  it('"Send debug report" is absent in an empty conversation and opens the confirmation box in one with messages', async () => {
    const back = setUp({
      list_chat_groups: () => [group('g1', 'Harbour'), group('g2', 'Empty')],
      get_chat_messages: (args) => (args.groupId === 'g1' ? [message('u1', 'user', 'Hi')] : []),
      get_app_version: () => '1.0.1',
      send_debug_report: () => Promise.reject({ type: 'invalid', message: 'Invalid project: Server returned 400: {"error":"Report too large"}' }),
    });
    render(<ChatPanel projectId="p1" hidden={false} />);
    fireEvent.click(screen.getByRole('button', { name: 'Conversations' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Empty' }));
    await waitFor(() => expect(back.calls.some((c) => c.command === 'get_chat_messages')).toBe(true));
    expect(screen.queryByTitle('Send debug report')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Conversations' }));
    fireEvent.click(screen.getByRole('button', { name: 'Harbour' }));
    fireEvent.click(await screen.findByTitle('Send debug report'));
    const box = screen.getByRole('dialog', { name: 'Send debug report' });
    expect(within(box).getByText(/This will send the full chat conversation/)).toBeTruthy();
    fireEvent.change(within(box).getByPlaceholderText('What went wrong? (optional)'), { target: { value: 'It looped' } });
    await act(async () => void fireEvent.click(within(box).getByRole('button', { name: 'Send Report' })));
    await screen.findByText('Report too large');
    const payload = back.calls.find((c) => c.command === 'send_debug_report')?.args.payload as Record<string, unknown>;
    expect(payload).toMatchObject({ group_id: 'g1', group_name: 'Harbour', app_version: '1.0.1', message_count: 1, user_notes: 'It looped' });
  });
});
