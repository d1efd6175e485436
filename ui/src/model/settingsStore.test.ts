import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../ipc';
import type { fakeBackEnd } from '../test/fakeBackEnd';
import { NOT_LOADED_TEXT } from './settingsStore';
import { SETTINGS_DEFAULTS } from '../ipc/calls';

const stored = { ...SETTINGS_DEFAULTS, provider_type: 'anthropic', anthropic_api_key: 'sk-ant-author', setup_completed: true };
const status = { connected: true, models: ['m'], model_details: [], provider_type: 'anthropic', message: 'Connected' };

// Fresh modules for each case: the store and the transport it calls.
async function freshStore(handlers: Parameters<typeof fakeBackEnd>[0]) {
  vi.resetModules();
  const back = (await import('../test/fakeBackEnd')).fakeBackEnd(handlers);
  const store = (await import('./settingsStore')).useSettingsStore;
  return { back, store };
}

beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => {}));
afterEach(() => setTransport(null));

describe('settingsStore', () => {
  it('a failed load leaves the store not loaded, and no save reaches the file until a load succeeds', async () => {
    let fail = true;
    const { back, store } = await freshStore({
      get_settings: () => {
        if (fail) throw { type: 'io', message: 'Permission denied' };
        return stored;
      },
      update_settings: () => null,
      check_provider_status: () => status,
    });
    await store.getState().load();
    expect(store.getState()).toMatchObject({ loaded: false, loadError: 'Permission denied' });
    await expect(store.getState().save({ provider_type: 'none', setup_completed: true })).rejects.toBe(NOT_LOADED_TEXT);
    expect(back.calls.some((c) => c.command === 'update_settings')).toBe(false);

    fail = false;
    await store.getState().load();
    expect(store.getState()).toMatchObject({ loaded: true, loadError: null });
    expect(store.getState().settings.anthropic_api_key).toBe('sk-ant-author');
  });

  it('a save sends the whole merged record, keeping the keys the author stored', async () => {
    const { back, store } = await freshStore({ get_settings: () => stored, update_settings: () => null, check_provider_status: () => status });
    await store.getState().load();
    await store.getState().save({ provider_type: 'none', setup_completed: true });
    const sent = back.calls.find((c) => c.command === 'update_settings')!.args.settings as typeof stored;
    expect(sent).toEqual({ ...stored, provider_type: 'none', setup_completed: true });
    expect(store.getState().saved).toEqual(sent);
  });

  it('a save in one window keeps the keys another window saved since it loaded', async () => {
    let file: typeof stored = { ...stored, anthropic_api_key: '' };
    const handlers = {
      get_settings: () => file,
      update_settings: (args: Record<string, unknown>) => {
        file = args.settings as typeof stored;
        return null;
      },
      check_provider_status: () => status,
    };
    const { store } = await freshStore(handlers);
    await store.getState().load();
    // Another window stores the author's key and a model.
    file = { ...file, anthropic_api_key: 'sk-ant-from-window-2', generation_model: 'claude-opus-4-6' };
    await store.getState().save({ walkthrough_completed: true });
    expect(file).toEqual({ ...stored, anthropic_api_key: 'sk-ant-from-window-2', generation_model: 'claude-opus-4-6', walkthrough_completed: true });
    expect(store.getState().settings).toEqual(file);
    // A key this window changes itself still wins.
    await store.getState().save({ ...store.getState().settings, anthropic_api_key: 'sk-ant-typed-here' });
    expect(file.anthropic_api_key).toBe('sk-ant-typed-here');
  });

  it('a failed save keeps the merged record in the window and tells the caller', async () => {
    const { store } = await freshStore({
      get_settings: () => stored,
      update_settings: () => {
        throw { type: 'io', message: 'Disk full' };
      },
      check_provider_status: () => status,
    });
    await store.getState().load();
    await expect(store.getState().save({ generation_model: 'typed by the author' })).rejects.toBe('Disk full');
    expect(store.getState().settings.generation_model).toBe('typed by the author');
    expect(store.getState().saved?.generation_model).toBe(stored.generation_model);
    expect(store.getState().saving).toBe(false);
  });

  it('copies the status reply, and a failed check reads as not connected', async () => {
    const { back, store } = await freshStore({
      get_settings: () => stored,
      check_provider_status: () => ({ ...status, subscription_balance: { budget_credits: 10, spent_credits: 2, remaining_credits: 8 } }),
    });
    await store.getState().checkConnection();
    expect(store.getState()).toMatchObject({ providerConnected: true, availableModels: ['m'], providerMessage: 'Connected' });
    back.handlers.check_provider_status = () => {
      throw 'boom';
    };
    await store.getState().checkConnection();
    expect(store.getState()).toMatchObject({
      providerConnected: false,
      availableModels: [],
      modelDetails: [],
      providerMessage: 'Failed to check provider status',
      subscriptionBalance: { budget_credits: 10, spent_credits: 2, remaining_credits: 8 },
    });
  });
});
