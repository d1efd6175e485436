// The history a chat turn is sent: the conversation as shown, with the hidden markers turned into notes.
import { readMarkers } from './markers';
import type { ChatMessage, MessageInput, ToolProposal } from '../model/chatTypes';

const OUTLINE_NOTES = {
  accepted:
    '[OUTLINE ACCEPTED: The user accepted this outline preview and the changes have been applied. Do NOT re-propose the same changes.]',
  dismissed:
    '[OUTLINE DISMISSED: The user dismissed this outline preview. The changes were NOT applied. Discuss further before making new outline changes.]',
} as const;

const PROPOSAL_NOTES: Array<[ToolProposal['status'], (list: string) => string]> = [
  ['accepted', (list) => `[ALREADY APPLIED: The user accepted these proposals and they have been executed: ${list}. Do NOT re-propose them.]`],
  ['dismissed', (list) => `[DISMISSED: The user rejected these proposals: ${list}. Do NOT re-propose them.]`],
  ['proposed', (list) => `[PENDING REVIEW: These proposals are still awaiting user review: ${list}. Do NOT re-propose them.]`],
];

function describeProposal(proposal: ToolProposal): string {
  const name = proposal.arguments?.name;
  return `${proposal.tool_name}(${typeof name === 'string' && name !== '' ? name : proposal.tool_name})`;
}

/** What the model is told of one stored assistant message. */
function assistantHistoryText(content: string): string {
  const parts = readMarkers(content);
  let text = parts.text;
  if (text.trim() === '' && parts.results.length > 0) {
    text = parts.results
      .filter((result) => typeof result.message === 'string' && result.message !== '')
      .map((result) => `[${result.tool_name}: ${result.message}]`)
      .join('\n');
  }
  const notes: string[] = [];
  for (const result of parts.results) {
    if (result.entity_type === 'outline_preview' && result.outline_status) notes.push(OUTLINE_NOTES[result.outline_status]);
  }
  for (const [status, note] of PROPOSAL_NOTES) {
    const list = parts.proposals.filter((proposal) => proposal.status === status);
    if (list.length > 0) notes.push(note(list.map(describeProposal).join(', ')));
  }
  if (notes.length > 0) return `${text}${notes.map((note) => `\n\n${note}`).join('')}`.trim();
  return text === '' ? content : text;
}

const spoken = (message: ChatMessage) => message.role === 'user' || message.role === 'assistant';

/** The history of a new message: user messages as stored, assistant messages as their visible text and notes. */
export function buildHistory(messages: ChatMessage[]): MessageInput[] {
  return messages
    .filter(spoken)
    .map((message) => ({
      role: message.role,
      content: message.role === 'assistant' ? assistantHistoryText(message.content) : message.content,
    }));
}

/** The history of a retry: every earlier user and assistant message unchanged. */
export function retryHistory(messages: ChatMessage[]): MessageInput[] {
  return messages.filter(spoken).map((message) => ({ role: message.role, content: message.content }));
}
