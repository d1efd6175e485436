import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../ipc';
import type { ProjectMemory } from '../model/chatTypes';
import { useProjectStore } from '../model/projectStore';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { MemoryTab } from './MemoryTab';

afterEach(() => setTransport(null));

describe('MemoryTab', () => {
  const memory = (n: number): ProjectMemory => ({ id: `m${n}`, category: n % 2 ? 'decision' : 'odd-one', content: `Rule ${n}`, source_group_id: null, created_at: '' });

  it('fifteen memories show the hint; Save Memory stays disabled for spaces and saves trimmed text', async () => {
    let memories = Array.from({ length: 15 }, (_, n) => memory(n));
    const back = fakeBackEnd({
      list_project_memories: () => memories,
      add_project_memory: (args) => {
        memories = [memory(99), ...memories];
        return { ...memory(99), content: args.content };
      },
    });
    useProjectStore.setState({ activeProject: testProject() });
    render(<MemoryTab />);
    expect(await screen.findByText('15/20 memories used. Consider reviewing for outdated entries.')).toBeTruthy();
    expect(screen.getByText('Memories (15)')).toBeTruthy();
    expect(screen.getAllByText('odd-one').length).toBeGreaterThan(0);
    fireEvent.click(screen.getByRole('button', { name: '+ Add Memory' }));
    const text = screen.getByPlaceholderText('What should the AI remember?');
    fireEvent.change(text, { target: { value: '   ' } });
    expect((screen.getByRole('button', { name: 'Save Memory' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(text, { target: { value: '  Mara never lies.  ' } });
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Save Memory' })));
    expect(back.calls.find((c) => c.command === 'add_project_memory')?.args).toEqual({ projectId: 'p1', category: 'decision', content: 'Mara never lies.', sourceGroupId: null });
    expect(await screen.findByText('Memories (16)')).toBeTruthy();
  });

  it('twenty memories show the limit warning and no hint; no project asks to open one', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeBackEnd({ list_project_memories: () => Array.from({ length: 20 }, (_, n) => memory(n)) });
    useProjectStore.setState({ activeProject: testProject() });
    const { unmount } = render(<MemoryTab />);
    expect(await screen.findByText('Memory limit reached (20/20). Auto-extraction is paused. Remove some memories to resume.')).toBeTruthy();
    expect(screen.queryByText(/memories used/)).toBeNull();
    unmount();
    useProjectStore.setState({ activeProject: null });
    render(<MemoryTab />);
    expect(screen.getByText('Open a project to manage its memories.')).toBeTruthy();
  });
});
