import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { useSettingsStore } from '../model/settingsStore';
import { useChatStore } from './chatStore';
import { TracePanel } from './TracePanel';
import { SETTINGS_DEFAULTS } from '../ipc/calls';

const trace = {
  total_ms: 1234,
  steps: [
    { label: 'router_decision', data: { task_type: 'question' }, elapsed_ms: 12 },
    { label: 'status', data: 'plain text', elapsed_ms: 20 },
    { label: 'final_prompt', data: { conversation_history: [{ role: 'user', content: 'Hi' }], system_prompt: 'You are…', user_block: 'Q' }, elapsed_ms: 30 },
  ],
};

beforeEach(() => {
  useChatStore.getState().reset();
  useSettingsStore.setState({ settings: { ...SETTINGS_DEFAULTS, show_trace: true } });
});

describe('TracePanel', () => {
  it('shows its toggle line, each step, and the final prompt with "?" for a missing count', () => {
    useChatStore.setState({ trace });
    render(<TracePanel />);
    fireEvent.click(screen.getByRole('button', { name: '▸ Pipeline Trace (1234ms, 3 steps)' }));
    expect(screen.getByText('router_decision')).toBeTruthy();
    expect(screen.getByText('12ms')).toBeTruthy();
    const data = [...document.querySelectorAll('.chat-trace__data')].map((element) => element.textContent);
    expect(data.slice(0, 2)).toEqual([JSON.stringify({ task_type: 'question' }, null, 2), 'plain text']);
    expect(screen.getByText('Messages: ? (1 in history)')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '▸ Show full prompt' }));
    expect(screen.getByText('Conversation History (1 messages)')).toBeTruthy();
    expect(screen.getByText('System Prompt')).toBeTruthy();
    expect(screen.getByText('User Block')).toBeTruthy();
  });

  it('is hidden while a reply is generated and when the setting is off', () => {
    useChatStore.setState({ trace, generating: true });
    const { container, rerender } = render(<TracePanel />);
    expect(container.textContent).toBe('');
    useChatStore.setState({ generating: false });
    useSettingsStore.setState({ settings: { ...SETTINGS_DEFAULTS, show_trace: false } });
    rerender(<TracePanel />);
    expect(container.textContent).toBe('');
  });
});
