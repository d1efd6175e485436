// The shape of the chat panel's store: its state and its actions.
import type { ChatGroup, ChatMessage, ContextUsage, Trace } from '../model/chatTypes';
import type { ChatSelection } from './selection';
import type { StreamingMessage } from './turnReducer';

interface FailedSend {
  projectId: string;
  groupId: string;
  message: string;
  mentions: string[] | null;
  bookId: string | null;
  sceneId: string | null;
  /** The passage the message carried, when its reply is to be reviewed as a rewrite. */
  rewrite: ChatSelection | null;
}

export type Rating = 'up' | 'down';

export interface ChatState {
  projectId: string | null;
  groups: ChatGroup[];
  activeGroupId: string | null;
  messages: ChatMessage[];
  messageFeedback: Record<string, Rating>;
  error: string | null;
  streaming: StreamingMessage | null;
  generating: boolean;
  contextUsage: ContextUsage;
  trace: Trace | null;
  failedSend: FailedSend | null;
  memoryNotice: boolean;
  /** Cards that have sent their request, by "messageId:index". */
  busy: Record<string, true>;
  /** The message box's text, so that other views can prefill it. */
  draft: string;
  /** The Editor's passage the next message carries. */
  selection: ChatSelection | null;

  setDraft(text: string): void;
  setSelection(selection: ChatSelection | null): void;
  loadGroups(projectId: string): Promise<void>;
  selectGroup(projectId: string, groupId: string): Promise<void>;
  newGroup(projectId: string): Promise<ChatGroup | null>;
  removeGroup(projectId: string, id: string): Promise<void>;
  sendMessage(projectId: string, text: string, mentions?: string[]): Promise<void>;
  retry(): void;
  stop(): void;
  clearError(): void;
  rate(projectId: string, messageId: string, rating: Rating, category?: string): void;
  acceptProposal(projectId: string, messageId: string, index: number): Promise<void>;
  acceptGroup(projectId: string, messageId: string, primary: number, relationships: number[]): Promise<void>;
  acceptAll(projectId: string, messageId: string): Promise<void>;
  setStatuses(projectId: string, messageId: string, indices: number[], status: 'dismissed' | 'proposed'): void;
  dismissAll(projectId: string, messageId: string): void;
  saveProseEdit(projectId: string, messageId: string, index: number, content: string): void;
  annotateOutlinePreview(projectId: string, status: 'accepted' | 'dismissed'): void;
  reset(): void;
}
