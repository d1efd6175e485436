import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../ipc';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { CreateSnapshotDialog, SNAPSHOT_FAILED_TEXT, SNAPSHOT_TOAST_MS } from './CreateSnapshotDialog';
import { useProjectStore } from '../model/projectStore';
import { executeCommand } from '../base/commands';

const project = testProject();

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  useProjectStore.setState({ activeProject: null, _beforeSaveHook: null });
  setTransport(null);
  vi.useRealTimers();
});

describe('Create Snapshot dialog', () => {
  it.each([
    ['    ', 'Manual snapshot'],
    ['  Before the storm ', 'Before the storm'],
  ])('submitting %j flushes the scene first, snapshots %j and shows the toast for 3 s', async (typed, message) => {
    const back = fakeBackEnd({ write_manuscript: () => null, commit_all_changes: () => 'abc' });
    useProjectStore.setState({ activeProject: project });
    useProjectStore.getState().registerBeforeSave(async () => {
      await back.handlers.write_manuscript({});
      back.calls.push({ command: 'flush', args: {} });
    });
    render(<CreateSnapshotDialog />);
    act(() => void executeCommand('project.createSnapshot'));
    const field = screen.getByPlaceholderText('e.g. Before rewriting chapter 3');
    expect(field.getAttribute('maxlength')).toBe('120');
    fireEvent.change(field, { target: { value: typed } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Create Snapshot' }));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(back.calls.map((call) => call.command)).toEqual(['flush', 'commit_all_changes']);
    expect(back.calls[1].args).toEqual({ projectId: 'p1', message });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('status').textContent).toContain('Snapshot created');
    await act(async () => void (await vi.advanceTimersByTimeAsync(SNAPSHOT_TOAST_MS - 1)));
    expect(screen.queryByRole('status')).not.toBeNull();
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('says the snapshot could not be created when it failed, never "Snapshot created"', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeBackEnd({ commit_all_changes: () => Promise.reject({ type: 'invalid', message: 'Invalid project: Git error: x' }) });
    useProjectStore.setState({ activeProject: project });
    render(<CreateSnapshotDialog />);
    act(() => void executeCommand('project.createSnapshot'));
    await act(async () => {
      fireEvent.submit(screen.getByPlaceholderText('e.g. Before rewriting chapter 3').closest('form')!);
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getByRole('alert').textContent).toContain(SNAPSHOT_FAILED_TEXT);
    expect(screen.queryByText('Snapshot created')).toBeNull();
    expect(console.error).toHaveBeenCalledWith('Snapshot failed:', expect.anything());
  });
});
