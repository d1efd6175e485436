import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../ipc';
import { useProjectStore } from '../model/projectStore';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { AiTab } from './AiTab';
import { useSettingsStore } from '../model/settingsStore';
import type { Settings } from '../model/settingsTypes';
import { SETTINGS_DEFAULTS } from '../ipc/calls';

const GIB = 1024 ** 3;
const base: Settings = { ...SETTINGS_DEFAULTS, setup_completed: true, generation_model: 'llama3.2:latest' };
const details = [
  { name: 'llama3.2:latest', size_bytes: 2 * GIB, parameter_size: '3B', quantization: 'Q4', supports_tools: true },
  { name: 'gemma2:9b', size_bytes: 5 * GIB, parameter_size: '9B', quantization: 'Q4', supports_tools: false },
];

function setUp(settings: Settings = base, handlers = {}) {
  const back = fakeBackEnd({
    get_settings: () => settings,
    update_settings: () => null,
    check_provider_status: () => ({ connected: true, models: details.map((d) => d.name), model_details: details, provider_type: settings.provider_type, message: 'Connected to Ollama' }),
    get_system_info: () => ({ total_memory_bytes: 16 * GIB, arch: 'x86_64', os: 'linux', is_apple_silicon: false }),
    ...handlers,
  });
  useSettingsStore.setState({ settings, saved: settings, loaded: true, loadError: null });
  return back;
}

const sentSettings = (back: ReturnType<typeof setUp>) =>
  back.calls.filter((c) => c.command === 'update_settings').map((c) => c.args.settings as Settings);

beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => {}));
afterEach(() => setTransport(null));

describe('AiTab', () => {
  it('changes read as unsaved until their save has finished', async () => {
    let finish: () => void = () => {};
    setUp(base, { update_settings: () => new Promise<null>((resolve) => (finish = () => resolve(null))) });
    render(<AiTab />);
    await screen.findByText('Connected to Ollama');
    fireEvent.change(screen.getByLabelText('Ollama URL'), { target: { value: 'http://10.0.0.2:11434' } });
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Save Settings' })));
    expect(screen.getByText('Unsaved changes')).toBeTruthy();
    await act(async () => finish());
    await waitFor(() => expect(screen.queryByText('Unsaved changes')).toBeNull());
    expect((screen.getByLabelText('Ollama URL') as HTMLInputElement).value).toBe('http://10.0.0.2:11434');
  });

  it('remembers each provider\'s models when switching away and back, without a save', async () => {
    setUp();
    render(<AiTab />);
    await screen.findByText('Connected to Ollama');
    fireEvent.click(screen.getByRole('button', { name: /^OpenAI/ }));
    expect(screen.getByText('Provider changed. Save and test the connection to load available models.')).toBeTruthy();
    expect(screen.getByText('Add your API key above and test the connection to see available models.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /^Ollama/ }));
    expect((screen.getByLabelText('Chat Model') as HTMLSelectElement).value).toBe('llama3.2:latest');
    expect(screen.getByLabelText('Summarisation Model')).toBeTruthy();
  });

  it('an unsaved Ollama choice hides the models and asks to save first', async () => {
    setUp({ ...base, provider_type: 'anthropic', generation_model: 'claude-sonnet-4-6' });
    render(<AiTab />);
    fireEvent.click(screen.getByRole('button', { name: /^Ollama/ }));
    expect(await screen.findByText('Save settings to connect')).toBeTruthy();
    expect(screen.queryByLabelText('Chat Model')).toBeNull();
    expect(screen.getByText('Save settings and test the connection to load models for this provider.')).toBeTruthy();
  });

  it('a chat model without tool support blocks the save until both tool switches are off', async () => {
    setUp();
    render(<AiTab />);
    await screen.findByText('Connected to Ollama');
    fireEvent.change(screen.getByLabelText('Chat Model'), { target: { value: 'gemma2:9b' } });
    expect(screen.getByText(/"gemma2:9b" does not support tool calling/)).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Save Settings' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: /Advanced Settings/ }));
    fireEvent.click(screen.getByLabelText('Read Tools'));
    fireEvent.click(screen.getByLabelText('Write Tools'));
    expect(screen.getByText(/Tool calling is disabled/)).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Save Settings' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('embedding cards reset the model and automatic indexing; OpenAI only with the OpenAI provider', async () => {
    const back = setUp();
    render(<AiTab />);
    fireEvent.click(screen.getByRole('button', { name: /Advanced Settings/ }));
    expect(screen.queryByRole('button', { name: /^OpenAI ?Use OpenAI's embedding/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /^Ollama ?Use an Ollama embedding model/ }));
    expect(screen.getByText(/will invalidate all existing indexes/)).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Rebuild Index' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Context Chunks'), { target: { value: '' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save Settings' })));
    const sent = sentSettings(back).at(-1)!;
    expect(sent).toMatchObject({ embedding_provider: 'ollama', embedding_model: 'nomic-embed-text:v1.5', auto_index: true, retrieval_k: 0 });
    expect(sent.chunk_size).toBe(base.chunk_size);
  });

  it('a rebuild shows its progress bar and label, then the outcome', async () => {
    let finish: () => void = () => {};
    const back = setUp(base, {
      index_project: (args: Record<string, unknown>) => {
        const id = (args.onProgress as { id: string }).id;
        back.channels.deliver(id, { type: 'progress', data: { current: 1, total: 3, scene_name: 'Scene 1', book_name: 'Tides' } });
        back.channels.deliver(id, { type: 'done', data: { total_indexed: 1, total_unchanged: 2 } });
        return new Promise((resolve) => {
          finish = () => resolve({ books: [], total_indexed: 1, total_unchanged: 2, total_failed: 0, first_error: null });
        });
      },
    });
    useProjectStore.setState({ activeProject: testProject() });
    const { container } = render(<AiTab />);
    fireEvent.click(screen.getByRole('button', { name: /Advanced Settings/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Rebuild Index' }));
    await screen.findByText('1 / 3 — Tides');
    expect((container.querySelector('.index-progress__bar .index-progress__fill') as HTMLElement).style.width).toBe('33%');
    expect(container.querySelector('.index-progress__label')?.textContent).toBe('1 / 3 — Tides');
    expect(screen.getByRole('button', { name: 'Indexing...' })).toBeTruthy();
    await act(async () => finish());
    expect(await screen.findByText('1 scenes indexed, 2 already up to date.')).toBeTruthy();
    expect(container.querySelector('.index-progress')).toBeNull();
    expect(back.calls.find((c) => c.command === 'index_project')?.args).toMatchObject({ projectId: 'p1', force: false });
    useProjectStore.setState({ activeProject: null });
  });

  it('a failed save keeps what the author typed and says why', async () => {
    setUp({ ...base, provider_type: 'open_ai' }, {
      update_settings: () => {
        throw { type: 'io', message: 'No space left on device' };
      },
    });
    render(<AiTab />);
    fireEvent.change(screen.getByLabelText('OpenAI API Key'), { target: { value: 'sk-typed' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save Settings' })));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('Failed to save settings: No space left on device'));
    expect((screen.getByLabelText('OpenAI API Key') as HTMLInputElement).value).toBe('sk-typed');
    expect((screen.getByRole('button', { name: 'Save Settings' }) as HTMLButtonElement).disabled).toBe(false);
  });
});
