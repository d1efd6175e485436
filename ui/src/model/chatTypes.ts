import type { ChatGroup, MessageInput, ProjectMemory } from '../ipc/calls';

/** The records as the back end describes them. */
export type { ChatGroup, MessageInput, ProjectMemory };

export interface ChatMessage {
  id: string;
  group_id: string;
  role: string;
  content: string;
  token_count: number | null;
  created_at: string;
  /** The turn's task type, on replies received while the conversation was open. */
  route_type?: string;
  write_action?: boolean;
}

export interface ToolResult {
  tool_name: string;
  success: boolean;
  message: string;
  entity_type?: string | null;
  entity_id?: string | null;
  entity_name?: string | null;
  data?: unknown;
  outline_status?: 'accepted' | 'dismissed';
}

type ProposalStatus = 'proposed' | 'accepted' | 'dismissed' | 'error';

export interface ToolProposal {
  tool_name: string;
  arguments: Record<string, unknown>;
  status: ProposalStatus;
  error_message?: string;
  conflict?: boolean;
  _retryTs?: number;
  _originalContent?: string;
}

export interface RouteDecision {
  task_type?: string;
  title?: string | null;
  write_action?: boolean;
  [key: string]: unknown;
}

export interface ToolActivity {
  tool_name: string;
  label: string;
  status: string;
  /** What the tool does, from its row on the back end. */
  kind: 'read' | 'write' | 'prose';
}

export interface ContextUsage {
  used_chars: number;
  budget_chars: number;
  message_count: number;
}

export interface TraceStep {
  label: string;
  data: unknown;
  elapsed_ms: number;
}

export interface Trace {
  steps: TraceStep[];
  total_ms: number;
}

export interface DoneData {
  content: string;
  message_id: string | null;
}

export type ChatStreamEvent =
  | { type: 'status'; data: string }
  | { type: 'route'; data: RouteDecision }
  | { type: 'trace'; data: Trace }
  | { type: 'token'; data: string }
  | { type: 'thinking'; data: string }
  | { type: 'tool_proposals'; data: ToolProposal[] }
  | { type: 'tool_activity'; data: ToolActivity }
  | { type: 'memory_saved'; data: { content: string; category: string } }
  | { type: 'context_usage'; data: ContextUsage }
  | { type: 'outline_preview'; data: unknown }
  | { type: 'done'; data: DoneData }
  | { type: 'error'; data: string };


export interface CanonSuggestion {
  id: string;
  name: string;
  entity_type: string;
  subtitle: string;
}
