import { describe, expect, test } from 'vitest';
import { buildDebugPayload, REPORT_FAILED, reportErrorText } from './debugReport';
import type { ChatMessage } from '../model/chatTypes';
import { SETTINGS_DEFAULTS } from '../ipc/calls';

const message = (id: string, role: string, content: string, route_type?: string): ChatMessage => ({
  id,
  group_id: 'g1',
  role,
  content,
  token_count: null,
  created_at: 't',
  ...(route_type ? { route_type } : {}),
});

const base = {
  groupId: 'g1',
  groups: [{ id: 'g1', name: 'Harbour', category: 'brainstorm', system_prompt: '', created_at: '', updated_at: '' }],
  appVersion: '1.0.1',
};

describe('the debug report', () => {
  test('the payload holds the conversation as shown, the route types it knows and no credential', () => {
    const settings = { ...SETTINGS_DEFAULTS, provider_type: 'open_ai' as const, generation_model: 'gpt-x', openai_api_key: 'sk-secret-123456', anthropic_api_key: 'ant-key-999' };
    const payload = buildDebugPayload({
      ...base,
      settings,
      messages: [message('temp-1', 'user', 'my key is sk-secret-123456'), message('partial-2', 'assistant', 'Once\n\n*(generation cancelled)*', 'question')],
      notes: '  It stopped.  ',
    });
    expect(payload).toEqual({
      id: expect.stringMatching(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/),
      group_id: 'g1',
      group_name: 'Harbour',
      model: 'gpt-x',
      provider: 'open_ai',
      app_version: '1.0.1',
      message_count: 2,
      messages: [
        { id: 'temp-1', role: 'user', content: 'my key is ********', created_at: 't' },
        { id: 'partial-2', role: 'assistant', content: 'Once\n\n*(generation cancelled)*', created_at: 't', route_type: 'question' },
      ],
      user_notes: 'It stopped.',
    });
    const text = JSON.stringify(payload);
    expect(text).not.toContain('sk-secret-123456');
    expect(text).not.toContain('ant-key-999');
  });

  test('blank notes leave the member out; the subscription hides its model; an unknown group is "Unknown"', () => {
    const payload = buildDebugPayload({ ...base, groupId: 'gone', settings: { ...SETTINGS_DEFAULTS, provider_type: 'subscription' }, messages: [], notes: '   ' });
    expect(payload).not.toHaveProperty('user_notes');
    expect(payload).toMatchObject({ model: 'subscription (server-managed)', group_name: 'Unknown', message_count: 0 });
  });

  test.each([
    [{ type: 'invalid', message: 'Invalid project: Server returned 429: {"error":"Too many reports today"}' }, 'Too many reports today'],
    [{ type: 'invalid', message: 'Invalid project: Server returned 500: { "error": "spaced" }' }, REPORT_FAILED],
    [{ type: 'invalid', message: 'Invalid project: Server returned 500: {"error":""}' }, REPORT_FAILED],
    [{ type: 'invalid', message: 'Invalid project: Failed to send report: connection refused' }, REPORT_FAILED],
    ['Command send_debug_report not found', REPORT_FAILED],
  ])('failure %o shows %s', (failure, text) => {
    expect(reportErrorText(failure)).toBe(text);
  });
});
