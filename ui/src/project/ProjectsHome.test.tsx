import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../frame/i18n';
import { useNavigationStore } from '../frame/navigationStore';
import { setTransport } from '../ipc';
import { setPlatform } from '../ipc/window';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { ProjectsHome } from './ProjectsHome';
import { useProjectStore } from './projectStore';

afterEach(() => {
  setTransport(null);
  setPlatform(null);
  useProjectStore.setState({ activeProject: null, error: null, isLoading: false });
  useNavigationStore.getState().forceSetPage('welcome');
});

describe('Projects home', () => {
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
});
