// The chat panel's actions on a reply's proposals: accepting one, a character with its relationships, or all;
// dismissing, restoring and editing them; and marking the outline preview's card with how it ended.
import type { StoreApi } from 'zustand';
import { bestEffort } from '../base/bestEffort';
import { storeOrShow } from '../base/failureNotices';
import { heldFocus } from '../base/focusStore';
import { errorMessage } from '../ipc';
import type { ToolProposal, ToolResult } from '../model/chatTypes';
import type { ChatState } from './chatState';
import { readMarkers, writeMarkers, type MessageParts } from './markers';
import { acceptToolName, addsScene, isLocalId, isProseTool } from './proposals';
import * as projectRefresh from './projectRefresh';
import { executeBatch, executeToolCall, updateChatMessageContent, updateSceneStatus } from '../ipc/calls';

type ProposalActions = Pick<
  ChatState,
  'acceptProposal' | 'acceptGroup' | 'acceptAll' | 'setStatuses' | 'dismissAll' | 'saveProseEdit' | 'annotateOutlinePreview'
>;

const now = () => Date.now();

export function proposalActions(set: StoreApi<ChatState>['setState'], get: StoreApi<ChatState>['getState']): ProposalActions {
  /** Applies a change to one message's parts as the message is now, shows it and stores it. */
  const rewrite = (projectId: string, messageId: string, change: (parts: MessageParts) => void) => {
    const message = get().messages.find((m) => m.id === messageId);
    if (!message) return;
    const parts = readMarkers(message.content);
    change(parts);
    const content = writeMarkers(parts);
    set((state) => ({ messages: state.messages.map((m) => (m.id === messageId ? { ...m, content } : m)) }));
    if (isLocalId(messageId)) return;
    // A retry stores the message as it is by then, with every later change of its cards.
    const latest = () => get().messages.find((m) => m.id === messageId)?.content ?? content;
    void storeOrShow("the status of the reply's proposals", () => updateChatMessageContent({ projectId, messageId, content: latest() }));
  };

  const proposalsOf = (messageId: string): ToolProposal[] => {
    const message = get().messages.find((m) => m.id === messageId);
    return message ? readMarkers(message.content).proposals : [];
  };

  const setBusy = (messageId: string, indices: number[], flag: boolean) =>
    set((state) => {
      const busy = { ...state.busy };
      for (const index of indices) {
        if (flag) busy[`${messageId}:${index}`] = true;
        else delete busy[`${messageId}:${index}`];
      }
      return { busy };
    });

  const succeeded = (proposal: ToolProposal) => {
    proposal.status = 'accepted';
    delete proposal.error_message;
    delete proposal.conflict;
    delete proposal._retryTs;
  };
  const failed = (proposal: ToolProposal, result: ToolResult | null, text: string, stamp: boolean) => {
    proposal.status = 'error';
    proposal.error_message = result ? result.message : text;
    const data = result?.data as { conflict?: unknown } | null | undefined;
    if (data && typeof data === 'object' && data.conflict === true) proposal.conflict = true;
    else delete proposal.conflict;
    if (stamp) proposal._retryTs = now();
  };

  const focus = () => {
    const { bookId, sceneId } = heldFocus();
    return { bookId, sceneId };
  };

  /** Runs one tool call; answers the result, or null with the failure's text. */
  const execute = async (projectId: string, tool: string, args: Record<string, unknown>) => {
    const { bookId, sceneId } = focus();
    try {
      return { result: await executeToolCall<ToolResult>({ projectId, toolName: tool, arguments: args, bookId, sceneId }), text: '' };
    } catch (error) {
      return { result: null, text: errorMessage(error) };
    }
  };

  return {
    async acceptProposal(projectId, messageId, index) {
      if (isLocalId(messageId) || get().busy[`${messageId}:${index}`]) return;
      const proposal = proposalsOf(messageId)[index];
      if (!proposal) return;
      const prose = isProseTool(proposal.tool_name);
      if (prose && projectRefresh.editorBookLocked()) {
        rewrite(projectId, messageId, (parts) => {
          const target = parts.proposals[index];
          if (target) failed(target, null, 'Book is locked', true);
        });
        return;
      }
      const args: Record<string, unknown> = { ...proposal.arguments };
      if (prose && typeof proposal._originalContent === 'string') args._original_content = proposal._originalContent;
      setBusy(messageId, [index], true);
      const { result, text } = await execute(projectId, acceptToolName(proposal), args);
      setBusy(messageId, [index], false);
      const ok = result?.success === true;
      rewrite(projectId, messageId, (parts) => {
        const target = parts.proposals[index];
        if (!target) return;
        if (ok) succeeded(target);
        else failed(target, result, text, true);
      });
      if (!ok) return;
      if (prose) {
        const sceneId =
          (typeof result?.entity_id === 'string' && result.entity_id) ||
          (typeof proposal.arguments.scene_id === 'string' && proposal.arguments.scene_id) ||
          focus().sceneId;
        if (sceneId) void bestEffort("the scene's AI-updated mark", updateSceneStatus({ projectId, id: sceneId, status: 'ai_updated' }));
        if (addsScene(proposal.tool_name)) projectRefresh.reopenEditorBook(projectId);
        else if (sceneId) projectRefresh.refreshEditorScene(projectId, sceneId);
      }
    },

    async acceptGroup(projectId, messageId, primary, relationships) {
      const members = [primary, ...relationships];
      if (isLocalId(messageId) || members.some((index) => get().busy[`${messageId}:${index}`])) return;
      const proposals = proposalsOf(messageId);
      const head = proposals[primary];
      if (!head) return;
      setBusy(messageId, members, true);
      // A primary that is already in place is not sent again: only the relationships that failed are.
      let primaryOk = head.status === 'accepted';
      if (!primaryOk) {
        const { result, text } = await execute(projectId, acceptToolName(head), { ...head.arguments });
        primaryOk = result?.success === true;
        rewrite(projectId, messageId, (parts) => {
          const target = parts.proposals[primary];
          if (!target) return;
          if (primaryOk) succeeded(target);
          else failed(target, result, text, false);
        });
      }
      if (primaryOk) {
        for (const index of relationships) {
          const relationship = proposals[index];
          if (!relationship || relationship.status === 'accepted' || relationship.status === 'dismissed') continue;
          const { result, text } = await execute(projectId, relationship.tool_name, { ...relationship.arguments });
          const ok = result?.success === true;
          rewrite(projectId, messageId, (parts) => {
            const target = parts.proposals[index];
            if (!target) return;
            if (ok) succeeded(target);
            else failed(target, result, text, false);
          });
        }
      }
      setBusy(messageId, members, false);
    },

    async acceptAll(projectId, messageId) {
      if (isLocalId(messageId)) return;
      const proposals = proposalsOf(messageId);
      const sent = proposals.map((p, index) => ({ p, index })).filter(({ p }) => p.status === 'proposed');
      if (sent.length === 0 || sent.some(({ index }) => get().busy[`${messageId}:${index}`])) return;
      const indices = sent.map(({ index }) => index);
      setBusy(messageId, indices, true);
      const { bookId, sceneId } = focus();
      let results: ToolResult[] | null = null;
      let text = '';
      try {
        results = await executeBatch<ToolResult[]>({ projectId, proposals: sent.map(({ p }) => ({ tool_name: p.tool_name, arguments: p.arguments })), bookId, sceneId });
      } catch (error) {
        text = errorMessage(error);
      }
      setBusy(messageId, indices, false);
      const refreshed = new Set<string>();
      rewrite(projectId, messageId, (parts) => {
        sent.forEach(({ index }, k) => {
          const target = parts.proposals[index];
          if (!target || target.status !== 'proposed') return;
          const result = results ? results[k] : null;
          if (result?.success === true) {
            succeeded(target);
            if (addsScene(target.tool_name) && typeof result.entity_id === 'string' && result.entity_id) {
              void bestEffort("the scene's AI-updated mark", updateSceneStatus({ projectId, id: result.entity_id, status: 'ai_updated' }));
            }
            if (isProseTool(target.tool_name)) {
              const scene = typeof target.arguments.scene_id === 'string' && target.arguments.scene_id ? target.arguments.scene_id : sceneId;
              if (scene) refreshed.add(scene);
            }
          } else {
            failed(target, result ?? null, result ? '' : text || 'No result', false);
          }
        });
      });
      for (const scene of refreshed) projectRefresh.refreshEditorScene(projectId, scene);
    },

    setStatuses(projectId, messageId, indices, status) {
      if (isLocalId(messageId)) return;
      rewrite(projectId, messageId, (parts) => {
        for (const index of indices) {
          const target = parts.proposals[index];
          if (!target) continue;
          if (status === 'proposed' ? target.status === 'dismissed' : target.status !== 'accepted') target.status = status;
        }
      });
    },

    dismissAll(projectId, messageId) {
      if (isLocalId(messageId)) return;
      rewrite(projectId, messageId, (parts) => {
        for (const proposal of parts.proposals) if (proposal.status === 'proposed') proposal.status = 'dismissed';
      });
    },

    saveProseEdit(projectId, messageId, index, content) {
      if (isLocalId(messageId)) return;
      rewrite(projectId, messageId, (parts) => {
        const target = parts.proposals[index];
        if (!target || target.status !== 'proposed') return;
        if (target._originalContent === undefined) {
          target._originalContent = typeof target.arguments.content === 'string' ? target.arguments.content : '';
        }
        target.arguments = { ...target.arguments, content };
      });
    },

    annotateOutlinePreview(projectId, status) {
      const messages = get().messages;
      for (let position = messages.length - 1; position >= 0; position -= 1) {
        const message = messages[position];
        if (message.role !== 'assistant' || !message.content.includes('outline_preview')) continue;
        const index = readMarkers(message.content).results.findIndex((r) => r.entity_type === 'outline_preview');
        if (index < 0) continue;
        rewrite(projectId, message.id, (parts) => {
          parts.results[index].outline_status = status;
        });
        return;
      }
    },
  };
}
