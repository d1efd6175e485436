import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../base/i18n';
import { executeWhenRegistered } from '../base/commands';
import { useNavigationStore } from '../base/navigationStore';
import { setTransport } from '../ipc';
import { setPlatform } from '../ipc/window';
import { ProjectsHome } from './ProjectsHome';
import { useSettingsStore } from '../model/settingsStore';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { useBrainstormStore } from '../brainstorm/brainstormStore';
import { SETTINGS_DEFAULTS } from '../ipc/calls';

afterEach(() => {
  cleanup();
  useBrainstormStore.getState().reset();
  setTransport(null);
  setPlatform(null);
  useSettingsStore.setState({ providerConnected: false });
  useNavigationStore.getState().forceSetPage('welcome');
});

function home(connected: () => boolean) {
  return fakeBackEnd({
    get_recent_projects: () => [],
    get_missing_project_ids: () => [],
    get_app_version: () => '1.0.1',
    get_settings: () => SETTINGS_DEFAULTS,
    check_provider_status: () => ({ connected: connected(), models: [] }),
    brainstorm_send_message: () => new Promise(() => {}),
    brainstorm_cancel: () => null,
  });
}

describe('opening the brainstorm from the home', () => {
  it('without a provider: the settings are reloaded and tested again, then the question; yes opens Settings', async () => {
    const back = home(() => false);
    const asked: Array<[string, string | undefined]> = [];
    setPlatform({ confirm: async (message, title) => (asked.push([message, title]), true) });
    render(<ProjectsHome />);
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: /Build a story with AI/ })));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(back.calls.some((c) => c.command === 'get_settings')).toBe(true);
    expect(back.calls.some((c) => c.command === 'check_provider_status')).toBe(true);
    expect(asked).toEqual([['You need to connect an AI provider before using AI Chat. Would you like to open Settings?', 'AI Not Connected']]);
    expect(useNavigationStore.getState().currentPage).toBe('settings');
    expect(screen.queryByRole('dialog', { name: 'New from AI Chat' })).toBeNull();
  });

  it('a provider that answers the fresh test opens the overlay, as does the menu event', async () => {
    home(() => true);
    render(<ProjectsHome />);
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: /Build a story with AI/ })));
    // The overlay loads when first opened.
    await screen.findByRole('dialog', { name: 'New from AI Chat' }, { timeout: 15_000 });
    cleanup();
    useBrainstormStore.getState().reset();
    render(<ProjectsHome />);
    await act(async () => void executeWhenRegistered('home.newProject', 'new-from-ai-chat'));
    await screen.findByRole('dialog', { name: 'New from AI Chat' });
  });
});
