// Typed wrappers of the commands the chat panel and the Memory tab call.
import { invoke } from '../ipc';
import type { CanonSuggestion, ChatGroup, ChatMessage, MessageFeedback, ProjectMemory, ToolResult } from './chatTypes';

export const listChatGroups = (projectId: string) => invoke<ChatGroup[]>('list_chat_groups', { projectId });
export const createChatGroup = (projectId: string, name: string) =>
  invoke<ChatGroup>('create_chat_group', { projectId, name, category: 'brainstorm' });
export const updateChatGroup = (projectId: string, id: string, name: string) =>
  invoke<null>('update_chat_group', { projectId, id, name });
export const deleteChatGroup = (projectId: string, id: string) => invoke<null>('delete_chat_group', { projectId, id });
export const getChatMessages = (projectId: string, groupId: string) =>
  invoke<ChatMessage[]>('get_chat_messages', { projectId, groupId });
export const addChatMessage = (projectId: string, groupId: string, role: string, content: string) =>
  invoke<ChatMessage>('add_chat_message', { projectId, groupId, role, content, tokenCount: null });
export const updateChatMessageContent = (projectId: string, messageId: string, content: string) =>
  invoke<null>('update_chat_message_content', { projectId, messageId, content });
export const deleteMessagesFrom = (projectId: string, groupId: string, fromMessageId: string) =>
  invoke<number>('delete_messages_from', { projectId, groupId, fromMessageId });

export interface FeedbackArgs {
  projectId: string;
  messageId: string;
  rating: 'up' | 'down';
  category: string | null;
  routeType: string | null;
  model: string | null;
  provider: string | null;
  toolsUsed: string[];
  hadSelections: boolean;
  hadMentions: boolean;
}
export const setMessageFeedback = (args: FeedbackArgs) => invoke<null>('set_message_feedback', { ...args });
export const getMessageFeedback = (projectId: string, messageId: string) =>
  invoke<MessageFeedback | null>('get_message_feedback', { projectId, messageId });
export const getGroupFeedback = (projectId: string, groupId: string) =>
  invoke<MessageFeedback[]>('get_group_feedback', { projectId, groupId });
export const retryUnsentFeedback = (projectId: string) => invoke<number>('retry_unsent_feedback', { projectId });
export const sendDebugReport = (payload: unknown) => invoke<null>('send_debug_report', { payload });
export const getAppVersion = () => invoke<string>('get_app_version');
export const generateMemoryFromChat = (projectId: string, groupId: string) =>
  invoke<unknown>('generate_memory_from_chat', { projectId, groupId });

export const listProjectMemories = (projectId: string) => invoke<ProjectMemory[]>('list_project_memories', { projectId });
export const addProjectMemory = (projectId: string, category: string, content: string) =>
  invoke<ProjectMemory>('add_project_memory', { projectId, category, content, sourceGroupId: null });
export const updateProjectMemory = (projectId: string, id: string, category: string, content: string) =>
  invoke<null>('update_project_memory', { projectId, id, category, content });
export const deleteProjectMemory = (projectId: string, id: string) => invoke<null>('delete_project_memory', { projectId, id });

export const suggestCanonEntities = (projectId: string, query: string) =>
  invoke<CanonSuggestion[]>('suggest_canon_entities', { projectId, query });

export const executeToolCall = (
  projectId: string,
  toolName: string,
  args: Record<string, unknown>,
  bookId: string | null,
  sceneId: string | null,
) => invoke<ToolResult>('execute_tool_call', { projectId, toolName, arguments: args, bookId, sceneId });
export const executeBatch = (
  projectId: string,
  proposals: Array<{ tool_name: string; arguments: Record<string, unknown> }>,
  bookId: string | null,
  sceneId: string | null,
) => invoke<ToolResult[]>('execute_batch', { projectId, proposals, bookId, sceneId });
export const updateSceneStatus = (projectId: string, id: string, status: string) =>
  invoke<null>('update_scene_status', { projectId, id, status });
