import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../ipc';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { AiSettingsModal } from './AiSettingsModal';
import { useSettingsStore } from '../model/settingsStore';
import type { Settings } from '../model/settingsTypes';
import { SETTINGS_DEFAULTS } from '../ipc/calls';

const stored: Settings = { ...SETTINGS_DEFAULTS, setup_completed: true, summarise_model: 'llama3.2:latest' };

function setUp() {
  const back = fakeBackEnd({
    update_settings: () => null,
    check_provider_status: () => ({ connected: true, models: ['a:1', 'b:2'], model_details: [], provider_type: 'ollama', message: 'Connected' }),
  });
  useSettingsStore.setState({ settings: stored, saved: stored, loaded: true, providerConnected: false, availableModels: [], providerMessage: '' });
  return back;
}

afterEach(() => setTransport(null));

describe('AiSettingsModal', () => {
  it('a provider card sets its default models before any save, and the status asks to save', () => {
    setUp();
    render(<AiSettingsModal close={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: /^Anthropic/ }));
    expect(screen.getByText('Save to connect')).toBeTruthy();
    expect(screen.getByLabelText('Anthropic API Key')).toBeTruthy();
    expect(screen.queryByLabelText('Summarise Model')).toBeNull();
  });

  it('"Save & Test Connection" saves the copy and then offers the models the check found', async () => {
    const back = setUp();
    const close = vi.fn();
    render(<AiSettingsModal close={close} />);
    fireEvent.click(screen.getByRole('button', { name: /^Ollama/ }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save & Test Connection' })));
    const sent = back.calls.find((c) => c.command === 'update_settings')!.args.settings as Settings;
    expect(sent).toMatchObject({ provider_type: 'ollama', generation_model: 'qwen3.5:9b', summarise_model: 'qwen3.5:4b' });
    const list = (await screen.findByLabelText('Summarise Model')) as HTMLSelectElement;
    expect([...list.options].map((o) => o.textContent)).toEqual(['a:1', 'b:2', 'qwen3.5:4b (custom)']);
    expect(close).not.toHaveBeenCalled();
  });

  it('takes the keyboard focus, keeps Tab inside, closes on Escape and gives the focus back', () => {
    setUp();
    const close = vi.fn();
    const opener = document.createElement('button');
    document.body.append(opener);
    opener.focus();
    const { unmount } = render(<AiSettingsModal close={close} />);
    const dialog = screen.getByRole('dialog', { name: 'AI Settings' });
    expect(dialog.contains(document.activeElement)).toBe(true);
    const last = screen.getByRole('button', { name: 'Save & Test Connection' });
    last.focus();
    fireEvent.keyDown(last, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close' }));
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(last);
    fireEvent.keyDown(last, { key: 'Escape' });
    expect(close).toHaveBeenCalledTimes(1);
    unmount();
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });

  it('"Cancel" and the backdrop close without saving', () => {
    const back = setUp();
    const close = vi.fn();
    const { container } = render(<AiSettingsModal close={close} />);
    fireEvent.click(screen.getByRole('button', { name: /^OpenAI/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(container.querySelector('.ai-settings-modal__backdrop')!);
    expect(close).toHaveBeenCalledTimes(2);
    expect(back.calls).toEqual([]);
  });
});
