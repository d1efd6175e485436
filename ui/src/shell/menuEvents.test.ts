import { afterEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../ipc';
import { setPlatform } from '../ipc/window';
import { useProjectStore } from '../model/projectStore';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { MENU_HANDLERS } from './menuEvents';
import { registerCommand } from '../base/commands';
import { useNavigationStore } from '../base/navigationStore';
import { showConfirmation, useConfirmationStore } from '../base/Toast';

const project = testProject({ name: 'A/B: story' });

function backEnd(fileIsNewer = false) {
  return fakeBackEnd({
    check_sync_conflict: () => fileIsNewer,
    save_project: () => null,
    save_project_as: (args) => ({ ...project, pagora_file_path: args.filePath }),
    commit_all_changes: () => null,
    export_backup: () => null,
    get_recent_projects: () => [],
    get_missing_project_ids: () => [],
    set_project_menu_enabled: () => null,
  });
}

const commands = (back: ReturnType<typeof backEnd>) => back.calls.map((c) => [c.command, c.args]);

afterEach(() => {
  setTransport(null);
  setPlatform(null);
  useProjectStore.setState({ activeProject: null });
  vi.useRealTimers();
});

describe('menu events', () => {
  it('"file-save" of a never-saved project asks for a path and takes no "Manual save" snapshot', async () => {
    const back = backEnd();
    const proposed: Array<string | undefined> = [];
    setPlatform({ saveDialog: async (options) => (proposed.push(options.defaultPath), '/books/story.pagora') });
    useProjectStore.setState({ activeProject: project });
    await MENU_HANDLERS['file-save'](null);
    expect(proposed).toEqual(['A_B_ story.pagora']);
    expect(commands(back)).toContainEqual(['save_project_as', { projectId: 'p1', filePath: '/books/story.pagora' }]);
    expect(back.calls.some((c) => c.command === 'commit_all_changes')).toBe(false);
  });

  it('"file-save" of a saved project checks for a newer file, saves it and takes the "Manual save" snapshot', async () => {
    const back = backEnd();
    useProjectStore.setState({ activeProject: { ...project, pagora_file_path: '/books/story.pagora' } });
    await MENU_HANDLERS['file-save'](null);
    expect(commands(back)).toEqual([
      ['check_sync_conflict', { projectId: 'p1' }],
      ['save_project', { projectId: 'p1' }],
      ['commit_all_changes', { projectId: 'p1', message: 'Manual save' }],
    ]);
  });

  it('"file-save" over a file saved on another device opens the sync-conflict dialog and writes nothing', async () => {
    const back = backEnd(true);
    useProjectStore.setState({ activeProject: { ...project, pagora_file_path: '/books/story.pagora' } });
    await MENU_HANDLERS['file-save'](null);
    expect(commands(back)).toEqual([['check_sync_conflict', { projectId: 'p1' }]]);
    expect(useProjectStore.getState().syncConflict).toBe(true);
    useProjectStore.setState({ syncConflict: false });
  });

  it('"file-export-backup" proposes the dated name; a cancelled dialog changes nothing', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-03T12:00:00Z'));
    const back = backEnd();
    let answer: string | null = null;
    const proposed: Array<string | undefined> = [];
    setPlatform({ saveDialog: async (options) => (proposed.push(options.defaultPath), answer) });
    useProjectStore.setState({ activeProject: project });
    await MENU_HANDLERS['file-export-backup'](null);
    expect(back.calls).toEqual([]);
    answer = '/b/backup.pagora';
    await MENU_HANDLERS['file-export-backup'](null);
    expect(proposed).toEqual(['A_B_ story-backup-2026-03-03.pagora', 'A_B_ story-backup-2026-03-03.pagora']);
    expect(commands(back)).toEqual([['export_backup', { projectId: 'p1', outputPath: '/b/backup.pagora' }]]);
  });

  it.each([
    ['file-save', '/books/story.pagora', 'save_project', 'Saved to /books/story.pagora'],
    ['file-save', null, 'save_project_as', 'Saved to /books/chosen.pagora'],
    ['file-save-as', '/books/story.pagora', 'save_project_as', 'Saved to /books/chosen.pagora'],
    ['file-export-backup', '/books/story.pagora', 'export_backup', 'Backup saved to /books/chosen.pagora'],
  ])('"%s" of a project at %s confirms the written file; a failed write confirms nothing', async (item, file, writer, text) => {
    setPlatform({ saveDialog: async () => '/books/chosen.pagora' });
    for (const fails of [true, false]) {
      showConfirmation(null);
      const back = backEnd();
      if (fails) back.handlers[writer] = () => Promise.reject({ type: 'io', message: 'IO error: disk full' });
      useProjectStore.setState({ activeProject: { ...project, pagora_file_path: file }, error: null });
      await MENU_HANDLERS[item](null);
      expect(useConfirmationStore.getState().text).toBe(fails ? null : text);
    }
    showConfirmation(null);
  });

  it('the project items do nothing without a project; the help items set their flags', async () => {
    const back = backEnd();
    const seen = vi.fn();
    const stopSnapshot = registerCommand('project.createSnapshot', seen);
    useNavigationStore.getState().forceSetPage('settings');
    await MENU_HANDLERS['file-create-snapshot'](null);
    await MENU_HANDLERS['file-version-history'](null);
    await MENU_HANDLERS['file-save'](null);
    expect(seen).not.toHaveBeenCalled();
    expect(useNavigationStore.getState().currentPage).toBe('settings');
    expect(back.calls).toEqual([]);
    useProjectStore.setState({ activeProject: project });
    await MENU_HANDLERS['file-create-snapshot'](null);
    expect(seen).toHaveBeenCalledTimes(1);
    await MENU_HANDLERS['help-setup-wizard'](null);
    await MENU_HANDLERS['help-replay-walkthrough'](null);
    expect(useNavigationStore.getState()).toMatchObject({ showSetupWizard: true, showWalkthrough: true });
    stopSnapshot();
  });
});
