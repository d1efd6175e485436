// The running turn's message as its stream events arrive: a pure reducer, driven by the chat store and
// tested by tables of events.
import type { RouteDecision, ToolActivity, ToolProposal } from '../model/chatTypes';

export interface StreamingMessage {
  /** The conversation the turn belongs to. */
  groupId: string;
  status: string;
  text: string;
  thinking: string;
  /** When the first reasoning arrived, for the running counter. */
  thinkingStartedAt: number | null;
  /** Seconds of reasoning, fixed when the answer text began. */
  thinkingSeconds: number | null;
  proposals: ToolProposal[];
  activities: ToolActivity[];
  route: RouteDecision | null;
}

export type TurnEvent =
  | { kind: 'status'; text: string }
  | { kind: 'route'; decision: RouteDecision }
  | { kind: 'token'; text: string }
  | { kind: 'thinking'; text: string }
  | { kind: 'toolProposals'; proposals: ToolProposal[] }
  | { kind: 'toolActivity'; activity: ToolActivity };

export const newStreaming = (groupId: string, status: string): StreamingMessage => ({
  groupId,
  status,
  text: '',
  thinking: '',
  thinkingStartedAt: null,
  thinkingSeconds: null,
  proposals: [],
  activities: [],
  route: null,
});

const sameActivity = (a: ToolActivity, b: ToolActivity) => a.tool_name === b.tool_name && a.label === b.label;

/** The message after one event, at time `now` (milliseconds). */
export function reduceTurn(message: StreamingMessage, event: TurnEvent, now: number): StreamingMessage {
  switch (event.kind) {
    case 'status':
      return { ...message, status: event.text };
    case 'route':
      return { ...message, route: event.decision };
    case 'token':
      return {
        ...message,
        text: message.text + event.text,
        status: '',
        thinkingSeconds:
          message.thinkingSeconds ?? (message.thinkingStartedAt === null ? null : Math.round((now - message.thinkingStartedAt) / 1000)),
      };
    case 'thinking':
      return { ...message, thinking: message.thinking + event.text, thinkingStartedAt: message.thinkingStartedAt ?? now };
    case 'toolProposals':
      return { ...message, proposals: [...message.proposals, ...event.proposals] };
    case 'toolActivity': {
      const known = message.activities.some((activity) => sameActivity(activity, event.activity));
      return {
        ...message,
        status: '',
        activities: known
          ? message.activities.map((activity) => (sameActivity(activity, event.activity) ? event.activity : activity))
          : [...message.activities, event.activity],
      };
    }
  }
}
