import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { usePreferencesStore } from '../../base/preferencesStore';
import { setTransport } from '../../ipc';
import { fakeBackEnd } from '../../test/fakeBackEnd';
import { useSettingsStore } from '../../model/settingsStore';
import { SetupWizard } from './SetupWizard';
import type { Settings } from '../../model/settingsTypes';
import { SETTINGS_DEFAULTS } from '../../ipc/calls';

const GIB = 1024 ** 3;
const stored: Settings = { ...SETTINGS_DEFAULTS, generation_model: 'mine:7b', anthropic_api_key: 'sk-ant-kept' };

function setUp(models: string[] = [], handlers = {}) {
  const back = fakeBackEnd({
    get_settings: () => stored,
    update_settings: () => null,
    check_provider_status: () => ({ connected: true, models, model_details: [], provider_type: 'ollama', message: 'Connected' }),
    get_system_info: () => ({ total_memory_bytes: 16 * GIB, arch: 'x86_64', os: 'linux', is_apple_silicon: false }),
    ...handlers,
  });
  useSettingsStore.setState({ settings: SETTINGS_DEFAULTS, saved: null, loaded: false, loadError: null, loading: false, providerConnected: false, availableModels: [] });
  return back;
}

const saves = (back: ReturnType<typeof setUp>) =>
  back.calls.filter((c) => c.command === 'update_settings').map((c) => c.args.settings as Settings);
const click = async (name: string | RegExp) => act(async () => fireEvent.click(await screen.findByRole('button', { name })));

beforeEach(() => usePreferencesStore.setState({ hideChatPanel: false }));
afterEach(() => setTransport(null));

describe('SetupWizard', () => {
  it.each([
    ['Not now', false],
    ["I don't want to use AI", true],
  ])('"%s" stores provider none and the setup flag over the loaded settings', async (button, hidden) => {
    const back = setUp();
    const complete = vi.fn();
    render(<SetupWizard complete={complete} />);
    await click("Let's Begin →");
    await click(button);
    expect(usePreferencesStore.getState().hideChatPanel).toBe(hidden);
    await screen.findByText('Your story begins now!');
    await click('Take me to Pagora →');
    expect(saves(back)).toEqual([{ ...stored, provider_type: 'none', setup_completed: true }]);
    expect(complete).toHaveBeenCalled();
  });

  it('with Ollama on 16 GiB, "Skip" takes the Standard tier; "Connect" saves without the setup flag', async () => {
    const back = setUp(['qwen3.5:9b', 'qwen3.5:4b']);
    render(<SetupWizard complete={() => {}} />);
    await click("Let's Begin →");
    await click("Yes, let's set it up");
    await click(/^Ollama/);
    await screen.findByText('Make sure Ollama is running on your machine.');
    await click('Connect');
    const connectSave = saves(back)[0];
    expect(connectSave.setup_completed).toBe(false);
    expect(connectSave.generation_model).toBe('mine:7b');
    await click(/Next/);
    await screen.findByRole('heading', { name: 'Install Models' });
    expect(screen.getByText('16 GB RAM detected')).toBeTruthy();
    // Everything of the tier is installed: the cards show, with "Next" beside "Skip".
    expect(screen.getByRole('button', { name: /Standard/ })).toBeTruthy();
    expect(screen.getByRole('button', { name: /Next/ })).toBeTruthy();
    await click('Skip');
    await screen.findByText('Choose Your Models');
    expect((screen.getByLabelText('Chat Model') as HTMLSelectElement).value).toBe('qwen3.5:9b');
    // The wizard names the summarise model shorter than the settings page does ("Summarisation Model").
    for (const label of ['Router Model', 'Summarise Model']) expect(screen.getByLabelText(label)).toBeTruthy();
    await click('Next');
    await click('Take me to Pagora →');
    expect(saves(back).at(-1)).toMatchObject({
      provider_type: 'ollama',
      generation_model: 'qwen3.5:9b',
      router_model: 'qwen3.5:4b',
      ollama_num_ctx: 24576,
      setup_completed: true,
      anthropic_api_key: 'sk-ant-kept',
    });
  });

  it('a "Connect" whose save fails says so, never "connected" from an earlier check', async () => {
    setUp(['qwen3.5:9b'], {
      update_settings: () => {
        throw { type: 'io', message: 'Disk full' };
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<SetupWizard complete={() => {}} />);
    await click("Let's Begin →");
    await click("Yes, let's set it up");
    await act(async () => void (await Promise.resolve()));
    expect(useSettingsStore.getState().providerConnected).toBe(true);
    await click(/^Anthropic/);
    fireEvent.change(screen.getByLabelText('Anthropic API Key'), { target: { value: 'sk-ant-typed' } });
    await click('Connect');
    expect((await screen.findByRole('alert')).textContent).toBe('Failed to save settings: Disk full');
    expect((screen.getByLabelText('Anthropic API Key') as HTMLInputElement).value).toBe('sk-ant-typed');
  });

  it('a failed load lets nothing be written', async () => {
    const back = setUp([], {
      get_settings: () => {
        throw { type: 'io', message: 'Permission denied' };
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<SetupWizard complete={() => {}} />);
    await click("Let's Begin →");
    await click('Not now');
    await click('Take me to Pagora →');
    expect(saves(back)).toEqual([]);
    expect((await screen.findByRole('alert')).textContent).toMatch(/not been loaded/);
  });
});
