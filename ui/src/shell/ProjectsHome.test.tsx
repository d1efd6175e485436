import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../base/i18n';
import { PROJECT_FOUND, PROJECT_QUERY } from '../base/crossWindow';
import { useNavigationStore } from '../base/navigationStore';
import { emit, listen, setTransport } from '../ipc';
import { setPlatform } from '../ipc/window';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { useImportStore } from '../import/importStore';
import { ProjectsHome } from './ProjectsHome';
import { useProjectStore } from '../model/projectStore';

afterEach(() => {
  setTransport(null);
  setPlatform(null);
  useProjectStore.setState({ activeProject: null, error: null, isLoading: false });
  useNavigationStore.getState().forceSetPage('welcome');
});

const unsaved = { ...testProject({ name: 'Harbour' }), last_opened: '2026-01-01T00:00:00Z', was_open_on_quit: false };

describe('Projects home', () => {
  it('"Import a manuscript" opens the import wizard at its upload step', async () => {
    fakeBackEnd({ get_recent_projects: () => [], get_missing_project_ids: () => [], get_app_version: () => '1.0.1' });
    render(<ProjectsHome />);
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: /Import a manuscript/ })));
    // The wizard loads when first opened.
    expect(await screen.findByRole('dialog', { name: 'Import Manuscript' }, { timeout: 15_000 })).toBeTruthy();
    expect(screen.getByText('Click or drag a manuscript file here')).toBeTruthy();
    act(() => useImportStore.getState().close());
  });

  it('a recent project open in another window is not removed, and that window comes forward', async () => {
    const back = fakeBackEnd({
      get_recent_projects: () => [unsaved],
      get_missing_project_ids: () => [],
      get_app_version: () => '1.0.1',
      delete_project: () => null,
    });
    const stop = listen<{ projectId?: string }>(PROJECT_QUERY, (query) => {
      if (query.projectId === 'p1') void emit(PROJECT_FOUND, { windowLabel: 'window-2' });
    });
    const asked: string[] = [];
    const focused: string[] = [];
    setPlatform({
      confirm: async (message) => (asked.push(message), true),
      focusWindow: async (label) => void focused.push(label),
    });
    render(<ProjectsHome />);
    await act(async () => void fireEvent.click(await screen.findByRole('button', { name: 'Remove Harbour' })));
    expect(back.calls.some((call) => call.command === 'delete_project')).toBe(false);
    expect(asked).toEqual([]);
    expect(focused).toEqual(['window-2']);
    expect(screen.getByRole('status').textContent).toBe('"Harbour" is open in another window. Close it there before removing it.');
    stop();
  });


  it.each([
    ['the Workspace when the author waits', null, 'workspace'],
    ['the page the author chose while the project opened', 'editor', 'editor'],
  ] as const)('a recent project opens on %s', async (_name, chosen, shown) => {
    let markOpen = () => {};
    fakeBackEnd({
      get_recent_projects: () => [unsaved],
      get_missing_project_ids: () => [],
      get_app_version: () => '1.0.1',
      set_project_menu_enabled: () => null,
      mark_project_open: () => new Promise<null>((resolve) => (markOpen = () => resolve(null))),
    });
    render(<ProjectsHome />);
    await act(async () => void fireEvent.click(await screen.findByText('Harbour')));
    await vi.waitFor(() => expect(useProjectStore.getState().activeProject?.project_id).toBe(unsaved.project_id), { timeout: 10000 });
    if (chosen) act(() => useNavigationStore.getState().forceSetPage(chosen));
    await act(async () => markOpen());
    await vi.waitFor(() => expect(useNavigationStore.getState().currentPage).toBe(shown), { timeout: 10000 });
  });

  it('a new project proposes a file name the file system accepts', async () => {
    fakeBackEnd({
      get_recent_projects: () => [],
      get_missing_project_ids: () => [],
      get_app_version: () => '1.0.1',
      set_project_menu_enabled: () => null,
      create_project: (args) => testProject({ name: String(args.name) }),
    });
    const proposed: Array<string | undefined> = [];
    setPlatform({ saveDialog: async (options) => (proposed.push(options.defaultPath), null) });
    render(<ProjectsHome />);
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: /New Workspace|blank canvas/i })));
    fireEvent.change(screen.getByLabelText('Project name'), { target: { value: '  Act I/II: Draft?  ' } });
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Create' })));
    expect(proposed).toEqual(['Act I_II_ Draft_.pagora']);
  });

  it('Enter pressed twice in the name field creates one project', async () => {
    const back = fakeBackEnd({
      get_recent_projects: () => [],
      get_missing_project_ids: () => [],
      get_app_version: () => '1.0.1',
      set_project_menu_enabled: () => null,
      create_project: (args) => testProject({ name: String(args.name) }),
    });
    setPlatform({ saveDialog: async () => null });
    render(<ProjectsHome />);
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: /New Workspace|blank canvas/i })));
    const field = screen.getByLabelText('Project name');
    fireEvent.change(field, { target: { value: 'Twice' } });
    await act(async () => {
      fireEvent.keyDown(field, { key: 'Enter' });
      fireEvent.keyDown(field, { key: 'Enter' });
    });
    expect(back.calls.filter((call) => call.command === 'create_project')).toHaveLength(1);
  });
});
