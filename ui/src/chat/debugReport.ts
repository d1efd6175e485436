// The debug report's payload and the text of its failure notice.
import type { Settings } from '../model/settingsTypes';
import type { ChatGroup, ChatMessage } from '../model/chatTypes';

export const REPORT_FAILED = 'Failed to send report. Please try again.';

const CREDENTIAL_FIELDS = ['openai_api_key', 'anthropic_api_key', 'subscription_token'] as const;

function newId(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export interface ReportInput {
  groupId: string | null;
  groups: ChatGroup[];
  messages: ChatMessage[];
  settings: Settings;
  appVersion: string;
  notes: string;
}

/** The report as the service takes it; any credential of the settings that a text holds is masked. */
export function buildDebugPayload(input: ReportInput): Record<string, unknown> {
  const secrets = CREDENTIAL_FIELDS.map((field) => input.settings[field]).filter((value) => typeof value === 'string' && value.length >= 4);
  const mask = (text: string) => secrets.reduce((masked, secret) => masked.split(secret).join('********'), text);
  const notes = input.notes.trim();
  const payload: Record<string, unknown> = {
    id: newId(),
    group_id: input.groupId ?? '',
    group_name: input.groups.find((g) => g.id === input.groupId)?.name ?? 'Unknown',
    model: input.settings.provider_type === 'subscription' ? 'subscription (server-managed)' : input.settings.generation_model,
    provider: input.settings.provider_type,
    app_version: input.appVersion,
    message_count: input.messages.length,
    messages: input.messages.map((message) => ({
      id: message.id,
      role: message.role,
      content: mask(message.content),
      created_at: message.created_at,
      ...(message.route_type !== undefined ? { route_type: message.route_type } : {}),
    })),
  };
  if (notes !== '') payload.user_notes = mask(notes);
  return payload;
}

/** The service's own error text when its compact JSON answer is inside the failure's message. */
export function reportErrorText(failure: unknown): string {
  const message =
    failure && typeof failure === 'object' && 'message' in failure ? String((failure as { message: unknown }).message) : '';
  const match = /\{"error":"([^"]+)"\}/.exec(message);
  return match ? match[1] : REPORT_FAILED;
}
