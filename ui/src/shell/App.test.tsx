import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Settings } from '../model/settingsTypes';

const project = {
  project_id: 'p1',
  name: 'Harbour Lights',
  working_directory: '/w',
  pagora_file_path: null,
  schema_version: 7,
  app_version: '1.0.1',
  created: '2026-01-01T00:00:00Z',
  last_modified: '2026-01-01T00:00:00Z',
};
const recent = { ...project, last_opened: '2026-01-01T00:00:00Z', was_open_on_quit: true };

// Each case starts a fresh window: new stores, a new transport and a fresh start-up.
async function openWindow(settings: Partial<Settings> | 'fail', recentProjects: unknown[] = []) {
  vi.resetModules();
  localStorage.clear();
  const { SETTINGS_DEFAULTS } = await import('../ipc/calls');
  const { fakeBackEnd } = await import('../test/fakeBackEnd');
  const back = fakeBackEnd({
    get_settings: () => {
      if (settings === 'fail') throw { type: 'io', message: 'Permission denied (os error 13)' };
      return { ...SETTINGS_DEFAULTS, walkthrough_completed: true, ...settings };
    },
    check_provider_status: () => ({ connected: false, models: [], provider_type: 'none', message: 'AI is disabled' }),
    get_recent_projects: () => recentProjects,
    get_missing_project_ids: () => [],
    cleanup_orphan_working_dirs: () => null,
    mark_project_open: () => null,
    set_project_menu_enabled: () => null,
    get_opened_files: () => [],
    get_app_version: () => '1.0.1',
    get_system_info: () => ({ total_memory_bytes: 0, arch: 'x86_64', os: 'linux', is_apple_silicon: false }),
  });
  await import('../base/i18n');
  const { App } = await import('./App');
  const stores = {
    navigation: (await import('../base/navigationStore')).useNavigationStore,
    preferences: (await import('../base/preferencesStore')).usePreferencesStore,
    layout: (await import('../base/layoutStore')).useLayoutStore,
  };
  await act(async () => {
    render(<App />);
  });
  return { back, stores };
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.stubGlobal('fetch', vi.fn(async () => new Response('', { status: 404 })));
});
afterEach(() => vi.unstubAllGlobals());

describe('the frame', () => {
  it('shows the setup wizard once the settings say setup is not completed', async () => {
    await openWindow({ setup_completed: false });
    // The first window also loads the whole frame, the lazily loaded manuscript views' modules included, which
    // takes its time on a loaded machine.
    expect(await screen.findByText('Where ideas become incredible stories.', {}, { timeout: 15_000 })).toBeTruthy();
    expect(document.querySelector('.setup-wizard')?.getAttribute('data-theme')).toBe('dark');
  }, 20_000);

  it('a failed settings load shows the error with a Retry, not the wizard', async () => {
    const { back } = await openWindow('fail');
    expect(await screen.findByText('Permission denied (os error 13)')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Retry' })).toBeTruthy();
    expect(document.querySelector('.setup-wizard')).toBeNull();
    expect(back.calls.some((c) => c.command === 'update_settings')).toBe(false);
  });

  it('restores the project left open in the main window and shows the Workspace with the rail', async () => {
    const { back, stores } = await openWindow({ setup_completed: true }, [recent]);
    expect(await screen.findByRole('navigation', { name: 'Pagora navigation' })).toBeTruthy();
    expect(stores.navigation.getState().currentPage).toBe('workspace');
    expect(back.calls.map((c) => c.command)).toContain('mark_project_open');
    expect(document.querySelector('.app__main')?.className).toBe('app__main chat-closed');
    // The chat panel loads with the first project.
    const panel = await vi.waitFor(
      () => {
        const found = document.querySelector<HTMLElement>('.chat-panel');
        if (!found) throw new Error('no chat panel yet');
        return found;
      },
      { timeout: 15_000 },
    );
    expect(panel.hidden).toBe(false);
    act(() => stores.navigation.getState().setPage('reader'));
    expect((document.querySelector('.chat-panel') as HTMLElement).hidden).toBe(true);
    act(() => stores.layout.getState().setChatPanelOpen(true));
    expect(document.querySelector('.app__main')?.className).toBe('app__main chat-open');
  });

  it('with AI off and the chat panel hidden, the panel is absent and the main area has neither class', async () => {
    const { stores } = await openWindow({ setup_completed: true, provider_type: 'none' }, [recent]);
    await screen.findByRole('navigation', { name: 'Pagora navigation' });
    act(() => stores.preferences.getState().setHideChatPanel(true));
    expect(document.querySelector('.chat-panel')).toBeNull();
    expect(document.querySelector('.app__main')?.className).toBe('app__main');
  });

  it('without a project left open the window shows the projects home alone', async () => {
    await openWindow({ setup_completed: true });
    expect(await screen.findByText('Your creative workspace. Plan, write, and bring stories to life.')).toBeTruthy();
    expect(screen.queryByRole('navigation')).toBeNull();
    expect(await screen.findByText('Pagora v1.0.1')).toBeTruthy();
  });
});
