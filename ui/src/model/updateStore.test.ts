import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../ipc';
import { setPlatform } from '../ipc/window';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { useUpdateStore } from './updateStore';

const initial = useUpdateStore.getState();

beforeEach(() => {
  useUpdateStore.setState(initial, true);
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  setTransport(null);
  setPlatform(null);
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

// The back end asks the maker's web service; the page itself never fetches from outside.
const page = { fetch: vi.fn() };
beforeEach(() => {
  page.fetch = vi.fn();
  vi.stubGlobal('fetch', page.fetch);
});
afterEach(() => expect(page.fetch).not.toHaveBeenCalled());

const backEnd = (latest: string | null) => fakeBackEnd({ get_app_version: () => '1.0.1', get_latest_release: () => latest });

describe('updateStore', () => {
  it('a silent check that finds nothing shows no toast; a visible one shows it for 6 seconds', async () => {
    vi.useFakeTimers();
    backEnd('1.0.1');
    await useUpdateStore.getState().checkForUpdates();
    expect(useUpdateStore.getState()).toMatchObject({ showToast: false, downloadState: 'idle', updateAvailable: false });
    await useUpdateStore.getState().checkForUpdates({ silent: false });
    expect(useUpdateStore.getState().showToast).toBe(true);
    expect(useUpdateStore.getState().lastChecked).not.toBeNull();
    vi.advanceTimersByTime(6000);
    expect(useUpdateStore.getState().showToast).toBe(false);
  });

  it('a second visible check shows its toast for its own 6 seconds', async () => {
    vi.useFakeTimers();
    backEnd('1.0.1');
    await useUpdateStore.getState().checkForUpdates({ silent: false });
    vi.advanceTimersByTime(4000);
    await useUpdateStore.getState().checkForUpdates({ silent: false });
    vi.advanceTimersByTime(3000);
    expect(useUpdateStore.getState().showToast).toBe(true);
    vi.advanceTimersByTime(3000);
    expect(useUpdateStore.getState().showToast).toBe(false);
  });

  it('a newer release known only to the web service offers a manual download', async () => {
    backEnd('v1.0.10');
    await useUpdateStore.getState().checkForUpdates();
    expect(useUpdateStore.getState()).toMatchObject({
      updateAvailable: true,
      updateVersion: 'v1.0.10',
      manualOnly: true,
      showToast: true,
    });
  });

  it('a failing web service stays silent', async () => {
    backEnd(null);
    await useUpdateStore.getState().checkForUpdates({ silent: true });
    expect(useUpdateStore.getState()).toMatchObject({ updateAvailable: false, downloadState: 'idle', showToast: false });
  });

  it("the updater's release is installed with progress, and a failed check is an error without a toast", async () => {
    fakeBackEnd({});
    setPlatform({
      checkUpdate: async () => ({ version: '1.1.0', body: 'Notes', rawJson: {} }),
      downloadAndInstallUpdate: async (_update, onEvent) => {
        onEvent({ event: 'Started', data: { contentLength: 100 } });
        onEvent({ event: 'Progress', data: { chunkLength: 40 } });
        onEvent({ event: 'Progress', data: { chunkLength: 60 } });
        onEvent({ event: 'Finished' });
      },
    });
    await useUpdateStore.getState().checkForUpdates();
    expect(useUpdateStore.getState()).toMatchObject({ updateVersion: '1.1.0', updateNotes: 'Notes', showToast: true });
    useUpdateStore.getState().openModal();
    expect(useUpdateStore.getState()).toMatchObject({ showModal: true, showToast: false });
    await useUpdateStore.getState().downloadAndInstall();
    expect(useUpdateStore.getState()).toMatchObject({ downloadState: 'ready', downloadProgress: 100, downloadTotal: 100 });

    setPlatform({
      checkUpdate: async () => {
        throw new Error('signature mismatch');
      },
    });
    useUpdateStore.setState({ showToast: false });
    await useUpdateStore.getState().checkForUpdates({ silent: false });
    expect(useUpdateStore.getState()).toMatchObject({ downloadState: 'error', error: 'signature mismatch', showToast: false });
  });
});
