// One chat turn's event stream: the command call, its channel, the inactivity timer and cancellation.
import { bestEffort } from '../base/bestEffort';
import { Channel, errorMessage, invoke } from '../ipc';
import type {
  ChatStreamEvent,
  ContextUsage,
  DoneData,
  MessageInput,
  RouteDecision,
  ToolActivity,
  ToolProposal,
  Trace,
} from '../model/chatTypes';

export const INACTIVITY_MS = 300000;
export const TIMED_OUT =
  'Response timed out — the backend may have encountered an internal error. Please try again.';

export interface SendArgs {
  projectId: string;
  groupId: string;
  message: string;
  history: MessageInput[];
  bookId: string | null;
  sceneId: string | null;
  mentions: string[] | null;
  activePage: string | null;
}

export interface StreamHandlers {
  status(text: string): void;
  route(route: RouteDecision): void;
  trace(trace: Trace): void;
  token(text: string): void;
  thinking(text: string): void;
  toolProposals(proposals: ToolProposal[]): void;
  toolActivity(activity: ToolActivity): void;
  memorySaved(memory: { content: string; category: string }): void;
  contextUsage(usage: ContextUsage): void;
  outlinePreview(preview: unknown): void;
  done(data: DoneData): void;
  error(text: string): void;
}

export interface ChatStream {
  /** Stops the turn; from then on only "done" is handled. */
  cancel(): void;
}

export function streamChat(args: SendArgs, handlers: StreamHandlers): ChatStream {
  let done = false;
  let cancelled = false;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const stopTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const arm = () => {
    stopTimer();
    timer = setTimeout(() => {
      timer = null;
      if (done || cancelled) return;
      done = true;
      handlers.error(TIMED_OUT);
    }, INACTIVITY_MS);
  };

  const channel = new Channel<ChatStreamEvent>((event) => {
    if (!done && !cancelled) arm();
    if (cancelled && event.type !== 'done') return;
    dispatch(event);
  });

  const dispatch = (event: ChatStreamEvent) => {
    switch (event.type) {
      case 'status':
        return handlers.status(event.data);
      case 'route':
        return handlers.route(event.data);
      case 'trace':
        return handlers.trace(event.data);
      case 'token':
        return handlers.token(event.data);
      case 'thinking':
        return handlers.thinking(event.data);
      case 'tool_proposals':
        return handlers.toolProposals(Array.isArray(event.data) ? event.data : []);
      case 'tool_activity':
        return handlers.toolActivity(event.data);
      case 'memory_saved':
        return handlers.memorySaved(event.data);
      case 'context_usage':
        return handlers.contextUsage(event.data);
      case 'outline_preview':
        return handlers.outlinePreview(event.data);
      case 'done':
        done = true;
        stopTimer();
        channel.close();
        return handlers.done(event.data);
      case 'error':
        done = true;
        stopTimer();
        channel.close();
        return handlers.error(event.data);
    }
  };

  arm();
  invoke<null>('chat_send_message', { ...args, onEvent: channel }).catch((failure: unknown) => {
    channel.close();
    if (done || cancelled) return;
    done = true;
    stopTimer();
    handlers.error(errorMessage(failure));
  });

  return {
    cancel() {
      if (cancelled) return;
      cancelled = true;
      done = true;
      stopTimer();
      void bestEffort('stopping the reply on the back end (the page has stopped listening)', invoke('chat_cancel_generation'));
    },
  };
}

export type UsageLevel = 'low' | 'medium' | 'high';

/** The context indicator's percentage, level and tooltip. */
export function contextIndicator(usage: ContextUsage): { percent: number; level: UsageLevel; tooltip: string } {
  const ratio = usage.budget_chars > 0 ? (usage.used_chars / usage.budget_chars) * 100 : 100;
  const percent = Math.min(100, Math.round(ratio));
  if (percent >= 80) {
    return {
      percent,
      level: 'high',
      tooltip: `Context ${percent}% full. Long conversations cost more per message. Starting a new chat preserves your project memory.`,
    };
  }
  if (percent >= 50) {
    return { percent, level: 'medium', tooltip: `Context ${percent}% full. Consider starting a new chat when the conversation wraps up.` };
  }
  return { percent, level: 'low', tooltip: `Context ${percent}% used.` };
}

/** The estimate shown before a turn reports its own usage. */
export function estimateUsage(messages: Array<{ role: string; content: string }>): ContextUsage {
  const spoken = messages.filter((message) => message.role === 'user' || message.role === 'assistant');
  return {
    used_chars: 8000 + spoken.reduce((sum, message) => sum + message.content.length, 0),
    budget_chars: 128000,
    message_count: spoken.length,
  };
}
