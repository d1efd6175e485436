import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../ipc';
import { useProjectStore } from '../model/projectStore';
import { fakeBackEnd, type Handler } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { VersionHistoryPage } from './VersionHistoryPage';
import type { WorkspaceData } from './types';

const project = testProject();

const now = Math.floor(Date.now() / 1000);
const workspace: WorkspaceData = {
  books: [{ id: 'b1', name: 'Book 1', sort_order: 0, status: 'draft' }],
  chapters: [
    { id: 'c2', book_id: 'b1', name: 'Chapter 2', sort_order: 1 },
    { id: 'c1', book_id: 'b1', name: 'Chapter 1', sort_order: 0 },
  ],
  scenes: [
    { id: 's2', chapter_id: 'c1', sort_order: 1, manuscript_path: 'manuscripts/s2.md' },
    { id: 's1', chapter_id: 'c1', sort_order: 0, manuscript_path: '' },
    { id: 's3', chapter_id: 'c2', sort_order: 0, manuscript_path: 'manuscripts/s3.md' },
  ],
};

function show(overrides: Record<string, Handler> = {}) {
  const back = fakeBackEnd({
    get_workspace_data: () => workspace,
    get_git_repo_size: () => 2048,
    get_scene_history: () => [
      { oid: 'b'.repeat(40), message: 'Before the storm', timestamp: now - 90 },
      { oid: 'a'.repeat(40), message: 'Initial project', timestamp: now - 120 },
    ],
    get_file_at_commit: () => Promise.reject({ type: 'not_found', message: 'x' }),
    read_manuscript: () => '<p>Now.</p>',
    ...overrides,
  });
  useProjectStore.setState({ activeProject: project });
  render(<VersionHistoryPage />);
  return back;
}

afterEach(() => {
  useProjectStore.setState({ activeProject: null });
  setTransport(null);
});

describe('Version History page', () => {
  it('opens on the first scene by position; one without a file has no snapshots and asks for no history', async () => {
    const back = show();
    await screen.findByText('No snapshots yet.');
    expect(screen.getByText('Snapshots are created automatically as you write, or manually from the File menu.')).toBeTruthy();
    expect(await screen.findByText('History size: 2.0 KB')).toBeTruthy();
    expect(back.calls.map((call) => call.command)).not.toContain('get_scene_history');
  });

  it('lists a scene\'s snapshots and shows "Could not load this snapshot." for a version that cannot be read', async () => {
    const back = show();
    await screen.findByText('No snapshots yet.');
    await act(async () => void fireEvent.change(screen.getByRole('combobox', { name: 'Scene' }), { target: { value: 's2' } }));
    await screen.findByText('Before the storm');
    expect(back.calls.find((call) => call.command === 'get_scene_history')?.args).toEqual({
      projectId: 'p1',
      scenePath: 'manuscripts/s2.md',
      maxCount: 100,
    });
    expect(screen.getByText(/· 1m ago$/)).toBeTruthy();
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: /Initial project/ })));
    expect(await screen.findByText('Could not load this snapshot.')).toBeTruthy();
  });

  it('renders a snapshot without its scripts or event handlers, and says when it equals the current text', async () => {
    show({ get_file_at_commit: () => '<p onclick="alert(1)">Now.</p><script>window.hacked = 1</script><img src=x onerror="alert(2)">' });
    await screen.findByText('No snapshots yet.');
    await act(async () => void fireEvent.change(screen.getByRole('combobox', { name: 'Chapter' }), { target: { value: 'c2' } }));
    await act(async () => void fireEvent.click(await screen.findByRole('button', { name: /Before the storm/ })));
    const prose = await screen.findByText('Now.');
    const html = prose.closest('.history__prose')!.innerHTML;
    expect(html).not.toMatch(/script|onclick|onerror/);
    await act(async () => void fireEvent.click(screen.getByRole('tab', { name: 'Compare with current' })));
    expect(screen.getByText('This snapshot is identical to the current version.')).toBeTruthy();
  });

  it('a link in a snapshot does not navigate the window', async () => {
    show({ get_file_at_commit: () => '<p>See <a href="https://example.com/elsewhere"><em>the map</em></a>.</p>' });
    await screen.findByText('No snapshots yet.');
    await act(async () => void fireEvent.change(screen.getByRole('combobox', { name: 'Chapter' }), { target: { value: 'c2' } }));
    await act(async () => void fireEvent.click(await screen.findByRole('button', { name: /Before the storm/ })));
    const link = await screen.findByText('the map');
    expect(fireEvent.click(link)).toBe(false);
  });

  it('a failed restore keeps the dialog open and writes "Restore failed:" to the console', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const back = show({
      get_file_at_commit: () => '<p>Old.</p>',
      commit_all_changes: () => 'c'.repeat(40),
      restore_file_from_commit: () => Promise.reject({ type: 'io', message: 'IO error: read-only' }),
    });
    await screen.findByText('No snapshots yet.');
    await act(async () => void fireEvent.change(screen.getByRole('combobox', { name: 'Scene' }), { target: { value: 's2' } }));
    await act(async () => void fireEvent.click(await screen.findByRole('button', { name: /Before the storm/ })));
    await act(async () => void fireEvent.click(await screen.findByRole('button', { name: 'Restore this version' })));
    expect(screen.getByText(/replace the current content of Scene 2 with the snapshot from 1m ago\./)).toBeTruthy();
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Restore' })));
    expect(console.error).toHaveBeenCalledWith('Restore failed:', expect.anything());
    expect(screen.getByRole('dialog', { name: 'Restore snapshot' })).toBeTruthy();
    expect(back.calls.map((call) => call.command)).toContain('commit_all_changes');
    expect(back.calls.map((call) => call.command)).not.toContain('reconcile_scenes');
    expect(screen.getByRole('alert').textContent).toBe('Restore failed: IO error: read-only');
  });

  it('restores nothing when the snapshot of the current version fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const back = show({
      get_file_at_commit: () => '<p>Old.</p>',
      commit_all_changes: () => Promise.reject({ type: 'invalid', message: 'Invalid project: Git error: locked' }),
      restore_file_from_commit: () => null,
    });
    await screen.findByText('No snapshots yet.');
    await act(async () => void fireEvent.change(screen.getByRole('combobox', { name: 'Scene' }), { target: { value: 's2' } }));
    await act(async () => void fireEvent.click(await screen.findByRole('button', { name: /Before the storm/ })));
    await act(async () => void fireEvent.click(await screen.findByRole('button', { name: 'Restore this version' })));
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Restore' })));
    expect(back.calls.map((call) => call.command)).not.toContain('restore_file_from_commit');
    expect(screen.getByRole('dialog', { name: 'Restore snapshot' })).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toMatch(/^Restore failed: .*nothing was restored\.$/);
  });

  it('shows the entry selected last, whichever answer arrives first', async () => {
    const answers = new Map<string, (html: string) => void>();
    show({
      get_file_at_commit: (args) => new Promise<string>((resolve) => answers.set(String(args.oid), resolve)),
    });
    await screen.findByText('No snapshots yet.');
    await act(async () => void fireEvent.change(screen.getByRole('combobox', { name: 'Scene' }), { target: { value: 's2' } }));
    await act(async () => void fireEvent.click(await screen.findByRole('button', { name: /Before the storm/ })));
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: /Initial project/ })));
    await act(async () => answers.get('a'.repeat(40))!('<p>Initial text.</p>'));
    await act(async () => answers.get('b'.repeat(40))!('<p>Storm text.</p>'));
    expect(screen.getByText('Initial text.')).toBeTruthy();
    expect(screen.queryByText('Storm text.')).toBeNull();
  });
});
