import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke, setTransport } from '../ipc';
import { setPlatform } from '../ipc/window';
import { fakeBackEnd, type Handler } from '../test/fakeBackEnd';
import { registerPendingSave } from '../base/pendingSaves';
import { ARCHIVE_SAVE_DELAY_MS, AUTO_SNAPSHOT_INTERVAL_MS, useProjectStore } from './projectStore';
import type { ProjectInfo } from './projectTypes';

const ID = '6f1c2b9e-1111-4a2b-9c3d-000000000001';
const withFile: ProjectInfo = {
  project_id: ID,
  name: 'Harbour Lights',
  working_directory: '/data/projects/' + ID,
  pagora_file_path: '/home/author/Harbour Lights.pagora',
  schema_version: 7,
  app_version: '1.0.1',
  created: '2026-01-01T00:00:00Z',
  last_modified: '2026-01-01T00:00:00Z',
};
const unsaved: ProjectInfo = { ...withFile, pagora_file_path: null };

function backEnd(overrides: Record<string, Handler> = {}) {
  return fakeBackEnd({
    get_recent_projects: () => [],
    get_missing_project_ids: () => [],
    set_project_menu_enabled: () => null,
    check_sync_conflict: () => false,
    save_project: () => null,
    write_manuscript: () => null,
    commit_all_changes: () => 'no-changes',
    close_project: () => null,
    ...overrides,
  });
}

const names = (calls: Array<{ command: string }>) => calls.map((call) => call.command);

/** The Editor's part of the rhythm: a scene is written 3 s after its last edit, then the archive save is scheduled. */
function editorLikeSaver() {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return (text: string) => {
    if (timer) clearTimeout(timer);
    timer = setTimeout(async () => {
      await invoke('write_manuscript', { projectId: ID, manuscriptPath: 'manuscripts/s.md', content: text });
      useProjectStore.getState().scheduleArchiveSave();
    }, 3000);
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  const store = useProjectStore.getState();
  store.cancelArchiveSave();
  store.cancelAutoSnapshot();
  useProjectStore.setState({ activeProject: null, syncConflict: false, error: null, _beforeSaveHook: null, isLoading: false });
  setTransport(null);
  setPlatform(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('archive saving', () => {
  it('ten edits 30 s apart give ten scene saves and one archive save, 60 s after the last scene save', async () => {
    const back = backEnd();
    useProjectStore.setState({ activeProject: withFile });
    const edit = editorLikeSaver();
    for (let n = 0; n < 10; n++) {
      edit(`draft ${n}`);
      await vi.advanceTimersByTimeAsync(30_000);
    }
    // The last scene save happened 27 s ago.
    expect(names(back.calls).filter((c) => c === 'write_manuscript')).toHaveLength(10);
    expect(names(back.calls)).not.toContain('save_project');
    await vi.advanceTimersByTimeAsync(ARCHIVE_SAVE_DELAY_MS - 27_000 - 1);
    expect(names(back.calls)).not.toContain('save_project');
    await vi.advanceTimersByTimeAsync(1);
    expect(names(back.calls).filter((c) => c === 'save_project')).toHaveLength(1);
    expect(names(back.calls).slice(-2)).toEqual(['check_sync_conflict', 'save_project']);
    await vi.advanceTimersByTimeAsync(10 * ARCHIVE_SAVE_DELAY_MS);
    expect(names(back.calls).filter((c) => c === 'save_project')).toHaveLength(1);
  });

  it('a project without a file never asks or saves from the timer', async () => {
    const back = backEnd();
    useProjectStore.setState({ activeProject: unsaved });
    useProjectStore.getState().scheduleArchiveSave();
    await vi.advanceTimersByTimeAsync(2 * ARCHIVE_SAVE_DELAY_MS);
    expect(names(back.calls)).toEqual([]);
  });

  it('a newer file opens the dialog instead of saving; "Overwrite with Mine" saves at once', async () => {
    const back = backEnd({ check_sync_conflict: () => true });
    useProjectStore.setState({ activeProject: withFile });
    useProjectStore.getState().scheduleArchiveSave();
    await vi.advanceTimersByTimeAsync(ARCHIVE_SAVE_DELAY_MS);
    expect(useProjectStore.getState().syncConflict).toBe(true);
    expect(names(back.calls)).toEqual(['check_sync_conflict']);
    await useProjectStore.getState().overwriteWithMine();
    expect(useProjectStore.getState().syncConflict).toBe(false);
    expect(names(back.calls)).toEqual(['check_sync_conflict', 'save_project']);
  });

  it('a failed automatic save goes to the console only', async () => {
    backEnd({ save_project: () => Promise.reject({ type: 'io', message: 'IO error: disk full' }) });
    useProjectStore.setState({ activeProject: withFile });
    useProjectStore.getState().scheduleArchiveSave();
    await vi.advanceTimersByTimeAsync(ARCHIVE_SAVE_DELAY_MS);
    expect(useProjectStore.getState().error).toBeNull();
    expect(console.error).toHaveBeenCalledWith('Archive autosave failed:', expect.anything());
  });

  it('"Reload Newer Version" takes the reloaded project and reloads the page, also after a failure', async () => {
    const reloaded = { ...withFile, name: 'From the other device' };
    const reloadWindow = vi.fn();
    setPlatform({ reloadWindow });
    let fail = false;
    backEnd({ reload_from_archive: () => (fail ? Promise.reject({ type: 'zip', message: 'Zip error: bad' }) : reloaded) });
    useProjectStore.setState({ activeProject: withFile, syncConflict: true });
    await useProjectStore.getState().reloadFromArchive();
    expect(useProjectStore.getState()).toMatchObject({ activeProject: reloaded, syncConflict: false });
    fail = true;
    useProjectStore.setState({ syncConflict: true });
    await useProjectStore.getState().reloadFromArchive();
    expect(useProjectStore.getState()).toMatchObject({ syncConflict: false, error: 'Zip error: bad' });
    expect(reloadWindow).toHaveBeenCalledTimes(2);
  });
});

describe('explicit save and closing never overwrite a newer file', () => {
  it.each([
    ['not newer', false, ['check_sync_conflict', 'save_project'], false],
    ['newer', true, ['check_sync_conflict'], true],
  ])('saveAll with a file that is %s', async (_, newer, commands, dialog) => {
    const back = backEnd({ check_sync_conflict: () => newer });
    const flushed: string[] = [];
    useProjectStore.setState({ activeProject: withFile });
    useProjectStore.getState().registerBeforeSave(async () => void flushed.push('scene'));
    // An entry with unsaved edits on a story-bible page is written by the same save.
    const stop = registerPendingSave({ flush: async () => void flushed.push('entry') });
    useProjectStore.getState().scheduleArchiveSave();
    expect(await useProjectStore.getState().saveAll()).toBe(!newer);
    stop();
    expect(flushed).toEqual(['scene', 'entry']);
    expect(names(back.calls)).toEqual(commands);
    expect(useProjectStore.getState().syncConflict).toBe(dialog);
    // The explicit save stopped the pending archive save.
    await vi.advanceTimersByTimeAsync(ARCHIVE_SAVE_DELAY_MS);
    expect(names(back.calls)).toEqual(commands);
  });

  it('closing with a newer file shows the dialog and keeps the project open', async () => {
    const back = backEnd({ check_sync_conflict: () => true });
    useProjectStore.setState({ activeProject: withFile });
    expect(await useProjectStore.getState().closeProject()).toBe(false);
    expect(names(back.calls)).toEqual(['check_sync_conflict']);
    expect(useProjectStore.getState()).toMatchObject({ activeProject: withFile, syncConflict: true });
  });

  it('closing flushes, snapshots and closes, and the timers stay stopped', async () => {
    const back = backEnd();
    useProjectStore.setState({ activeProject: withFile });
    useProjectStore.getState().registerBeforeSave(async () => {
      await invoke('write_manuscript', { projectId: ID, manuscriptPath: 'manuscripts/s.md', content: 'last words' });
    });
    useProjectStore.getState().scheduleArchiveSave();
    useProjectStore.getState().scheduleAutoSnapshot();
    expect(await useProjectStore.getState().closeProject()).toBe(true);
    expect(names(back.calls)).toEqual([
      'write_manuscript',
      'check_sync_conflict',
      'commit_all_changes',
      'close_project',
      'set_project_menu_enabled',
      'get_recent_projects',
      'get_missing_project_ids',
    ]);
    expect(back.calls[2].args).toEqual({ projectId: ID, message: 'Auto-snapshot: project close' });
    expect(useProjectStore.getState()).toMatchObject({ activeProject: null, _beforeSaveHook: null });
    const before = back.calls.length;
    await vi.advanceTimersByTimeAsync(AUTO_SNAPSHOT_INTERVAL_MS * 2);
    expect(back.calls).toHaveLength(before);
  });

  it('a failed close keeps the project open with the error shown', async () => {
    backEnd({ close_project: () => Promise.reject({ type: 'io', message: 'IO error: Permission denied' }) });
    useProjectStore.setState({ activeProject: unsaved });
    expect(await useProjectStore.getState().closeProject()).toBe(false);
    expect(useProjectStore.getState()).toMatchObject({ activeProject: unsaved, error: 'IO error: Permission denied' });
  });
});

describe('packing when the window closes or the program ends', () => {
  it.each([
    ['with a file', withFile, false, ['check_sync_conflict', 'save_project', 'commit_all_changes']],
    ['with a file written elsewhere', withFile, true, ['check_sync_conflict', 'commit_all_changes']],
    ['without a file', unsaved, false, ['commit_all_changes']],
  ])('%s', async (_, project, newer, commands) => {
    const back = backEnd({ check_sync_conflict: () => newer });
    useProjectStore.setState({ activeProject: project });
    useProjectStore.getState().scheduleArchiveSave();
    await useProjectStore.getState().packForClosing();
    expect(names(back.calls)).toEqual(commands);
    // The project stays open (the next start restores it) and the timer's save is not made again.
    expect(useProjectStore.getState()).toMatchObject({ activeProject: project, syncConflict: false });
    await vi.advanceTimersByTimeAsync(ARCHIVE_SAVE_DELAY_MS);
    expect(names(back.calls)).toEqual(commands);
  });

  it('a failed pack rejects, so the window stays open', async () => {
    backEnd({ save_project: () => Promise.reject({ type: 'io', message: 'IO error: No space left on device' }) });
    useProjectStore.setState({ activeProject: withFile });
    await expect(useProjectStore.getState().packForClosing()).rejects.toMatchObject({ message: 'IO error: No space left on device' });
  });
});

describe('snapshots', () => {
  it('the Editor shown for 25 minutes takes two automatic snapshots; leaving it cancels the third', async () => {
    const back = backEnd();
    useProjectStore.setState({ activeProject: withFile });
    useProjectStore.getState().scheduleAutoSnapshot();
    await vi.advanceTimersByTimeAsync(25 * 60_000);
    const snapshots = back.calls.filter((call) => call.command === 'commit_all_changes');
    expect(snapshots.map((call) => call.args.message)).toEqual(['Auto-snapshot', 'Auto-snapshot']);
    useProjectStore.getState().cancelAutoSnapshot();
    await vi.advanceTimersByTimeAsync(60 * 60_000);
    expect(back.calls.filter((call) => call.command === 'commit_all_changes')).toHaveLength(2);
  });

  it('a failed snapshot is written to the console and answered as false, never thrown', async () => {
    backEnd({ commit_all_changes: () => Promise.reject({ type: 'invalid', message: 'Invalid project: Failed to open git repo: x' }) });
    useProjectStore.setState({ activeProject: withFile });
    await expect(useProjectStore.getState().createSnapshot('Manual save')).resolves.toBe(false);
    expect(console.error).toHaveBeenCalledWith('Snapshot failed:', expect.anything());
    expect(useProjectStore.getState().error).toBeNull();
  });
});

describe('opening and creating', () => {
  it.each([
    [{ type: 'newer_schema', message: 'Schema version 9 is newer than app version 7' }, 'newer version'],
    [{ type: 'not_found', message: 'Project not found at path: /gone.pagora' }, 'could not be found'],
  ])('a failed open shows a text the banner acts on (%j)', async (failure, words) => {
    backEnd({ open_project: () => Promise.reject(failure) });
    await expect(useProjectStore.getState().openProjectFromFile('/x.pagora')).rejects.toEqual(failure);
    const { error, isLoading } = useProjectStore.getState();
    expect(isLoading).toBe(false);
    expect(error).toContain(words);
    expect(error).toContain(failure.message);
  });

  it('opening a missing project without its file clears the path before anything else', async () => {
    const back = backEnd({ clear_project_file_path: () => null, mark_project_open: () => null });
    const entry = {
      project_id: ID,
      name: 'Harbour Lights',
      pagora_file_path: '/moved.pagora',
      working_directory: withFile.working_directory,
      last_opened: '2026-02-01T10:00:00Z',
      was_open_on_quit: false,
    };
    await useProjectStore.getState().openMissingProject(entry);
    expect(names(back.calls).slice(0, 3)).toEqual(['clear_project_file_path', 'set_project_menu_enabled', 'mark_project_open']);
    expect(useProjectStore.getState().activeProject).toMatchObject({ project_id: ID, pagora_file_path: null, created: entry.last_opened });
  });

  it('a second restore of a project being restored waits for the first and answers that it opened nothing', async () => {
    let markOpen = () => {};
    const back = backEnd({ mark_project_open: () => new Promise<null>((resolve) => (markOpen = () => resolve(null))) });
    const entry = { project_id: ID, name: 'Harbour Lights', pagora_file_path: null, working_directory: withFile.working_directory, last_opened: '2026-02-01T10:00:00Z', was_open_on_quit: true };
    const first = useProjectStore.getState().restoreProject(entry);
    const second = useProjectStore.getState().restoreProject(entry);
    let secondDone = false;
    void second.then(() => (secondDone = true));
    await vi.waitFor(() => expect(names(back.calls)).toContain('mark_project_open'), { timeout: 10000 });
    expect(secondDone).toBe(false);
    markOpen();
    await expect(first).resolves.toBe(true);
    await expect(second).resolves.toBe(false);
    expect(names(back.calls).filter((name) => name === 'mark_project_open')).toHaveLength(1);
  });
});
