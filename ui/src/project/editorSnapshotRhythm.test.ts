import { afterEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../ipc';
import { useNavigationStore } from '../base/navigationStore';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { followEditorSnapshotRhythm } from './editorSnapshotRhythm';
import { useProjectStore } from '../model/projectStore';

const project = testProject();

afterEach(() => {
  useProjectStore.setState({ activeProject: null });
  useNavigationStore.getState().forceSetPage('welcome');
  setTransport(null);
  vi.useRealTimers();
});

describe('automatic snapshots follow the Editor page', () => {
  it('25 minutes on the Editor take two; leaving it cancels the third; coming back restarts the ten minutes', async () => {
    vi.useFakeTimers();
    const back = fakeBackEnd({ commit_all_changes: () => 'no-changes' });
    const snapshots = () => back.calls.filter((call) => call.command === 'commit_all_changes').length;
    useProjectStore.setState({ activeProject: project });
    const stop = followEditorSnapshotRhythm();
    useNavigationStore.getState().forceSetPage('editor');
    await vi.advanceTimersByTimeAsync(25 * 60_000);
    expect(snapshots()).toBe(2);
    useNavigationStore.getState().forceSetPage('workspace');
    await vi.advanceTimersByTimeAsync(60 * 60_000);
    expect(snapshots()).toBe(2);
    useNavigationStore.getState().forceSetPage('editor');
    await vi.advanceTimersByTimeAsync(9 * 60_000);
    expect(snapshots()).toBe(2);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(snapshots()).toBe(3);
    expect(back.calls.every((call) => call.args.message === 'Auto-snapshot')).toBe(true);
    // Closing the project while the Editor is shown stops the rhythm too.
    useProjectStore.setState({ activeProject: null });
    await vi.advanceTimersByTimeAsync(60 * 60_000);
    expect(snapshots()).toBe(3);
    stop();
  });
});
