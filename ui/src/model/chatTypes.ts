import type { CanonSuggestion, ChatGroup, ChatMessage as StoredMessage, MessageInput, ProjectMemory } from '../ipc/calls';

/** The records as the back end describes them. */
export type { CanonSuggestion, ChatGroup, MessageInput, ProjectMemory };

/** A message of a conversation, as the back end writes it and the page adds to it. */
export interface ChatMessage extends StoredMessage {
  /** The turn's task type, on replies received while the conversation was open. */
  route_type?: string;
  write_action?: boolean;
}

/** The outcome of a tool call the author accepted. */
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

/** A change the assistant proposes, waiting for the author's answer. */
export interface ToolProposal {
  tool_name: string;
  arguments: Record<string, unknown>;
  status: ProposalStatus;
  error_message?: string;
  conflict?: boolean;
  _retryTs?: number;
  _originalContent?: string;
}

/** How the back end routed a chat turn. */
export interface RouteDecision {
  task_type?: string;
  title?: string | null;
  write_action?: boolean;
  [key: string]: unknown;
}

/** A tool the assistant runs during a turn, with its title and kind from the tool's row. */
export interface ToolActivity {
  tool_name: string;
  label: string;
  status: string;
  /** What the tool does, from its row on the back end. */
  kind: 'read' | 'write' | 'prose';
}

/** How much of the context budget a turn uses. */
export interface ContextUsage {
  used_chars: number;
  budget_chars: number;
  message_count: number;
}

/** One timed step of a turn's trace. */
export interface TraceStep {
  label: string;
  data: unknown;
  elapsed_ms: number;
}

/** A turn's timed steps. */
export interface Trace {
  steps: TraceStep[];
  total_ms: number;
}

/** The end of a turn's reply. */
export interface DoneData {
  content: string;
  message_id: string | null;
}

/** The events a chat turn streams. */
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

