import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useNavigationStore } from '../base/navigationStore';
import { setTransport } from '../ipc';
import { setPlatform } from '../ipc/window';
import { useProjectStore } from '../model/projectStore';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { BrainstormOverlay } from './BrainstormOverlay';
import { useBrainstormStore } from './brainstormStore';
import { ModelMarkdown } from './ModelMarkdown';
import type { BrainstormEvent } from './types';

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

afterEach(() => {
  cleanup();
  useBrainstormStore.getState().reset();
  setTransport(null);
  setPlatform(null);
  useProjectStore.setState({ activeProject: null, error: null, isLoading: false });
});

function backEnd(extra: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const turns: Array<(event: BrainstormEvent) => void> = [];
  const fake = fakeBackEnd({
    brainstorm_cancel: () => null,
    brainstorm_send_message: (args) => {
      const id = (args.onEvent as { id: string }).id;
      turns.push((event) => fake.channels.deliver(id, event));
      return new Promise(() => {});
    },
    get_recent_projects: () => [],
    get_missing_project_ids: () => [],
    set_project_menu_enabled: () => null,
    ...extra,
  });
  const send = (event: BrainstormEvent) => act(() => turns.at(-1)!(event));
  return { fake, send };
}

describe('model text', () => {
  it('renders no raw HTML, loads no picture and keeps only web and mail links, opened outside', () => {
    const opened: string[] = [];
    setPlatform({ openExternal: async (url) => void opened.push(url) });
    const { container } = render(
      <ModelMarkdown
        text={'Hi <img src=x onerror="window.pwned=1"> <b>bold</b>\n\n![cat](http://example.com/cat.png) [bad](javascript:alert(1)) [data](data:text/html,x) [web](https://example.com/a) [mail](mailto:a@b.c)\n\n| a | b |\n|---|---|\n| 1 | 2 |'}
      />,
    );
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('b')).toBeNull();
    expect(container.innerHTML).not.toContain('onerror');
    expect(container.innerHTML).not.toContain('javascript:');
    expect(container.innerHTML).not.toContain('data:');
    expect([...container.querySelectorAll('a')].map((a) => a.getAttribute('href'))).toEqual(['https://example.com/a', 'mailto:a@b.c']);
    expect(screen.getByText('cat')).toBeTruthy();
    expect(container.querySelector('.model-md__table table')).not.toBeNull();
    fireEvent.click(screen.getByText('web'));
    fireEvent.click(screen.getByText('bad'));
    expect(opened).toEqual(['https://example.com/a']);
  });
});

describe('the overlay', () => {
  it('opens with the opening turn, keeps the author text as text and shows tags, dots and the error line', async () => {
    const { fake, send } = backEnd();
    render(<BrainstormOverlay onClose={() => {}} />);
    await settle();
    expect(fake.calls.filter((c) => c.command === 'brainstorm_send_message')).toHaveLength(1);
    expect(document.querySelector('.brainstorm__dots')).not.toBeNull();
    send({ type: 'done', data: { content: 'What would you like to **write**?' } });
    expect(screen.getByText('write').tagName).toBe('STRONG');
    const area = screen.getByPlaceholderText('Tell me about your book idea...');
    fireEvent.change(area, { target: { value: '<i>Line one</i>\nLine two' } });
    fireEvent.keyDown(area, { key: 'Enter' });
    await settle();
    expect(document.querySelector('.brainstorm__bubble--user')?.textContent).toBe('<i>Line one</i>\nLine two');
    expect(document.querySelector('.brainstorm__bubble--user i')).toBeNull();
    send({ type: 'tool_call', data: { name: 'update_book_concept', arguments: { genre: 'Mystery', characters: [{ name: 'Alice', role: 'protagonist' }] } } });
    expect(screen.getByText('Genre').nextSibling?.textContent).toBe('Mystery');
    expect(screen.getByText('Characters').nextSibling?.textContent).toBe('1');
    send({ type: 'error', data: 'The model is not available' });
    expect(screen.getByRole('alert').textContent).toContain('The model is not available');
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('the outline shows the panel with its title; Create makes, saves and opens the project', async () => {
    const saved: Array<{ defaultPath?: string }> = [];
    setPlatform({ saveDialog: async (options) => (saved.push(options), '/home/a/Crumbs.pagora') });
    const project = testProject({ name: 'Crumbs' });
    const { fake, send } = backEnd({
      create_project_from_json: () => project,
      save_project_as: () => ({ ...project, pagora_file_path: '/home/a/Crumbs.pagora' }),
    });
    const onClose = vi.fn();
    render(<BrainstormOverlay onClose={onClose} />);
    await settle();
    send({ type: 'tool_call', data: { name: 'ready_to_create', arguments: { suggested_title: 'Crumbs', summary: 'A *baker*.', chapter_count: 3 } } });
    send({ type: 'done', data: { content: 'Take a look!' } });
    const field = screen.getByPlaceholderText('Project name...') as HTMLInputElement;
    expect(field.value).toBe('Crumbs');
    expect(screen.getByText('baker').tagName).toBe('EM');
    fireEvent.click(screen.getByRole('button', { name: 'Keep Chatting' }));
    const area = screen.getByPlaceholderText('Tell me about your book idea...');
    fireEvent.change(area, { target: { value: 'Make it three chapters' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    await settle();
    send({ type: 'tool_call', data: { name: 'ready_to_create', arguments: { suggested_title: 'Crumbs', chapter_count: 3 } } });
    fireEvent.click(screen.getByRole('button', { name: 'Create Project' }));
    await settle();
    await settle();
    const made = fake.calls.find((c) => c.command === 'create_project_from_json')!;
    expect(made.args.name).toBe('Crumbs');
    expect(JSON.parse(made.args.templateJson as string).chapters).toHaveLength(3);
    expect(saved[0].defaultPath).toBe('Crumbs.pagora');
    expect(fake.calls.find((c) => c.command === 'save_project_as')?.args).toEqual({ projectId: project.project_id, filePath: '/home/a/Crumbs.pagora' });
    expect(onClose).toHaveBeenCalled();
    expect(useNavigationStore.getState().currentPage).toBe('workspace');
    expect(useBrainstormStore.getState().messages).toEqual([]);
  });

  it('a failed creation shows in the error line and keeps the chat', async () => {
    const { send } = backEnd({ create_project_from_json: () => Promise.reject({ type: 'invalid', message: 'Invalid project: Failed to parse template JSON: x' }) });
    render(<BrainstormOverlay onClose={() => {}} />);
    await settle();
    send({ type: 'tool_call', data: { name: 'ready_to_create', arguments: { suggested_title: 'Crumbs' } } });
    send({ type: 'done', data: { content: 'Ready!' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create Project' }));
    await settle();
    await settle();
    expect(screen.getByRole('alert').textContent).toContain('Failed to parse template JSON');
    expect(useProjectStore.getState().error).toBeNull();
    expect(useBrainstormStore.getState().isReadyToCreate).toBe(true);
  });

  it.each([
    ['the opening reply is pending', [] as BrainstormEvent[], true],
    ['the opening reply is being written', [{ type: 'token', data: 'Hel' }] as BrainstormEvent[], true],
    ['the opening reply failed and nothing was said', [{ type: 'error', data: 'refused' }] as BrainstormEvent[], false],
  ])('closing while %s asks "Discard this chat?" first: %s', async (_, events, asks) => {
    const { send } = backEnd();
    const onClose = vi.fn();
    render(<BrainstormOverlay onClose={onClose} />);
    await settle();
    for (const event of events) send(event);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByText('Discard this chat?') !== null).toBe(asks);
    expect(onClose).toHaveBeenCalledTimes(asks ? 0 : 1);
  });

  it('closing with a conversation asks first; discarding resets and closes', async () => {
    const { send } = backEnd();
    let shown = true;
    const onClose = vi.fn(() => {
      shown = false;
      view.rerender(<></>);
    });
    const view = render(<BrainstormOverlay onClose={onClose} />);
    await settle();
    send({ type: 'done', data: { content: 'Hi?' } });
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.getByText('Discard this chat?')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    fireEvent.click(screen.getByRole('button', { name: 'Discard' }));
    expect(shown).toBe(false);
    expect(useBrainstormStore.getState().hasStarted).toBe(false);
  });
});
