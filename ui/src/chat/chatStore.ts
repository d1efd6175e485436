// The chat panel's state: conversations, the open conversation's messages and ratings, and the running turn.
import { create } from 'zustand';
import { useFocusStore } from '../base/focusStore';
import { useNavigationStore } from '../base/navigationStore';
import { onOutlinePreviewResolved, useOutlinePreviewStore } from '../base/outlinePreview';
import { registerProjectViewReset } from '../base/projectViews';
import { errorMessage } from '../ipc';
import { useSettingsStore } from '../model/settingsStore';
import * as api from '../model/chatApi';
import { buildHistory, retryHistory } from './history';
import { readMarkers, toolsUsed, writeMarkers, type MessageParts } from './markers';
import { acceptToolName, isLocalId, PROSE_TOOLS, READ_TOOLS } from './proposals';
import * as projectRefresh from './projectRefresh';
import { estimateUsage, streamChat, type ChatStream, type SendArgs } from './streamChat';
import { newStreaming, reduceTurn, type StreamingMessage, type TurnEvent } from './turnReducer';
import type {
  ChatGroup,
  ChatMessage,
  ContextUsage,
  RouteDecision,
  ToolProposal,
  ToolResult,
  Trace,
} from '../model/chatTypes';

export const NEW_CONVERSATION = 'New conversation';
export const MEMORY_NOTICE_MS = 6000;

export interface FailedSend {
  projectId: string;
  groupId: string;
  message: string;
  mentions: string[] | null;
  bookId: string | null;
  sceneId: string | null;
}

type Rating = 'up' | 'down';

interface ChatState {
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

  setDraft(text: string): void;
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

const EMPTY_USAGE: ContextUsage = { used_chars: 8000, budget_chars: 128000, message_count: 0 };

// Outside the observable state: the running turn's stream and the counter that tells turns apart.
let running: ChatStream | null = null;
let turnCount = 0;
let memoryTimer: ReturnType<typeof setTimeout> | null = null;

const now = () => Date.now();

/** The new name of a conversation after its first reply. */
export function conversationTitle(route: RouteDecision | null, message: string): string {
  const title = route?.title;
  if (typeof title === 'string' && title !== '') return title;
  return message.length > 40 ? `${message.slice(0, 40)}...` : message;
}

export const useChatStore = create<ChatState>()((set, get) => {
  /** Applies a change to one message's parts as the message is now, shows it and stores it. */
  const rewrite = (projectId: string, messageId: string, change: (parts: MessageParts) => void) => {
    const message = get().messages.find((m) => m.id === messageId);
    if (!message) return;
    const parts = readMarkers(message.content);
    change(parts);
    const content = writeMarkers(parts);
    set((state) => ({ messages: state.messages.map((m) => (m.id === messageId ? { ...m, content } : m)) }));
    if (!isLocalId(messageId)) api.updateChatMessageContent(projectId, messageId, content).catch(() => {});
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
    const { bookId, sceneId } = useFocusStore.getState();
    return { bookId, sceneId };
  };

  /** Runs one tool call; answers the result, or null with the failure's text. */
  const execute = async (projectId: string, tool: string, args: Record<string, unknown>) => {
    const { bookId, sceneId } = focus();
    try {
      return { result: await api.executeToolCall(projectId, tool, args, bookId, sceneId), text: '' };
    } catch (error) {
      return { result: null, text: errorMessage(error) };
    }
  };

  const startTurn = (args: SendArgs, options: { rename: boolean; status: string }) => {
    const turn = ++turnCount;
    const isCurrent = () => turn === turnCount;
    let route: RouteDecision | null = null;
    let ended = false;
    let cancelledPartial: string | null = null;
    let changedProject = false;

    const update = (event: TurnEvent) => {
      if (!isCurrent()) return;
      set((state) => (state.streaming ? { streaming: reduceTurn(state.streaming, event, now()) } : {}));
    };
    const inView = () => get().projectId === args.projectId && get().activeGroupId === args.groupId;
    const finish = () => {
      if (ended) return;
      ended = true;
      if (isCurrent()) {
        running = null;
        set({ streaming: null, generating: false });
      }
      if (changedProject && !useOutlinePreviewStore.getState().active) projectRefresh.reloadProjectData();
    };

    set({ streaming: newStreaming(args.groupId, options.status), generating: true, trace: null, error: null, failedSend: null });
    const stream = streamChat(args, {
      status: (text) => update({ kind: 'status', text }),
      route: (decision) => {
        route = decision;
        update({ kind: 'route', decision });
      },
      trace: (trace) => {
        if (isCurrent()) set({ trace });
      },
      token: (text) => update({ kind: 'token', text }),
      thinking: (text) => update({ kind: 'thinking', text }),
      toolProposals: (proposals) => update({ kind: 'toolProposals', proposals }),
      toolActivity: (activity) => {
        if (!READ_TOOLS.has(activity.tool_name)) changedProject = true;
        update({ kind: 'toolActivity', activity });
      },
      memorySaved: () => {
        if (memoryTimer !== null) clearTimeout(memoryTimer);
        set({ memoryNotice: true });
        memoryTimer = setTimeout(() => {
          memoryTimer = null;
          set({ memoryNotice: false });
        }, MEMORY_NOTICE_MS);
      },
      contextUsage: (usage) => {
        if (isCurrent()) set({ contextUsage: usage });
      },
      outlinePreview: (preview) => {
        useOutlinePreviewStore.getState().showPreview(preview);
        if (useFocusStore.getState().activePage !== 'workspace') useNavigationStore.getState().setPage('workspace');
      },
      done: ({ content, message_id }) => {
        const endedBefore = ended;
        finish();
        if (options.rename) void renameAfterReply(args, route);
        if (!inView()) return;
        if (cancelledPartial !== null) {
          // A reply that arrived after Stop replaces what was kept of it; an empty one changes nothing.
          if (content === '') return;
          const partialId = cancelledPartial;
          set((state) => ({
            messages: state.messages.map((m) =>
              m.id === partialId ? { ...reply(args, route, content, message_id ?? partialId), created_at: m.created_at } : m,
            ),
          }));
          return;
        }
        if (endedBefore && content === '') return;
        set((state) => ({ messages: [...state.messages, reply(args, route, content, message_id ?? `resp-${now()}`)] }));
      },
      error: (text) => {
        if (isCurrent()) {
          set({
            error: text,
            failedSend: {
              projectId: args.projectId,
              groupId: args.groupId,
              message: args.message,
              mentions: args.mentions,
              bookId: args.bookId,
              sceneId: args.sceneId,
            },
          });
        }
        finish();
      },
    });
    running = stream;
    return {
      cancel: () => {
        const streaming = get().streaming;
        stream.cancel();
        if (streaming && streaming.text !== '' && inView()) {
          cancelledPartial = `partial-${now()}`;
          const partial: ChatMessage = {
            id: cancelledPartial,
            group_id: args.groupId,
            role: 'assistant',
            content: `${streaming.text}\n\n*(generation cancelled)*`,
            token_count: null,
            created_at: new Date().toISOString(),
          };
          set((state) => ({ messages: [...state.messages, partial] }));
        }
        finish();
      },
    };
  };

  const reply = (args: SendArgs, route: RouteDecision | null, content: string, id: string): ChatMessage => ({
    id,
    group_id: args.groupId,
    role: 'assistant',
    content,
    token_count: null,
    created_at: new Date().toISOString(),
    write_action: route?.write_action === true,
    ...(typeof route?.task_type === 'string' ? { route_type: route.task_type } : {}),
  });

  const renameAfterReply = async (args: SendArgs, route: RouteDecision | null) => {
    if (get().projectId !== args.projectId) return;
    const group = get().groups.find((g) => g.id === args.groupId);
    if (!group || group.name !== NEW_CONVERSATION) return;
    const name = conversationTitle(route, args.message);
    try {
      await api.updateChatGroup(args.projectId, args.groupId, name);
      set((state) => ({ groups: state.groups.map((g) => (g.id === args.groupId ? { ...g, name } : g)) }));
    } catch (error) {
      set({ error: errorMessage(error) });
    }
  };

  let stopTurn: (() => void) | null = null;
  const begin = (args: SendArgs, options: { rename: boolean; status: string }) => {
    const turn = startTurn(args, options);
    stopTurn = turn.cancel;
  };

  return {
    projectId: null,
    groups: [],
    activeGroupId: null,
    messages: [],
    messageFeedback: {},
    error: null,
    streaming: null,
    generating: false,
    contextUsage: EMPTY_USAGE,
    trace: null,
    failedSend: null,
    memoryNotice: false,
    busy: {},
    draft: '',

    setDraft: (draft) => set({ draft }),

    async loadGroups(projectId) {
      if (get().projectId !== projectId) {
        get().reset();
        set({ projectId });
      }
      api.retryUnsentFeedback(projectId).catch(() => {});
      try {
        const groups = await api.listChatGroups(projectId);
        if (get().projectId === projectId) set({ groups });
      } catch {
        // The last list stays.
      }
    },

    async selectGroup(projectId, groupId) {
      set({ activeGroupId: groupId, messages: [], messageFeedback: {}, error: null, trace: null, failedSend: null });
      try {
        const messages = await api.getChatMessages(projectId, groupId);
        if (get().activeGroupId !== groupId) return;
        set({ messages, contextUsage: estimateUsage(messages) });
      } catch (error) {
        if (get().activeGroupId === groupId) set({ error: errorMessage(error) });
        return;
      }
      try {
        const rows = await api.getGroupFeedback(projectId, groupId);
        if (get().activeGroupId !== groupId) return;
        const messageFeedback: Record<string, Rating> = {};
        for (const row of rows) messageFeedback[row.message_id] = row.rating;
        set({ messageFeedback });
      } catch {
        // Ratings stay unshown.
      }
    },

    async newGroup(projectId) {
      try {
        const group = await api.createChatGroup(projectId, NEW_CONVERSATION);
        set((state) => ({
          groups: [group, ...state.groups.filter((g) => g.id !== group.id)],
          activeGroupId: group.id,
          messages: [],
          messageFeedback: {},
          error: null,
          trace: null,
          failedSend: null,
          contextUsage: EMPTY_USAGE,
        }));
        return group;
      } catch (error) {
        set({ error: errorMessage(error) });
        return null;
      }
    },

    async removeGroup(projectId, id) {
      try {
        await api.deleteChatGroup(projectId, id);
      } catch (error) {
        set({ error: errorMessage(error) });
        return;
      }
      set((state) => ({
        groups: state.groups.filter((g) => g.id !== id),
        ...(state.activeGroupId === id
          ? { activeGroupId: null, messages: [], messageFeedback: {}, trace: null, failedSend: null, contextUsage: EMPTY_USAGE }
          : {}),
      }));
    },

    async sendMessage(projectId, text, mentions = []) {
      if (get().generating || text.trim() === '') return;
      let groupId = get().activeGroupId;
      if (!groupId) {
        const group = await get().newGroup(projectId);
        if (!group) return;
        groupId = group.id;
      }
      const history = buildHistory(get().messages);
      const shown: ChatMessage = {
        id: `temp-${now()}`,
        group_id: groupId,
        role: 'user',
        content: text,
        token_count: null,
        created_at: new Date().toISOString(),
      };
      set((state) => ({ messages: [...state.messages, shown] }));
      api.addChatMessage(projectId, groupId, 'user', text).catch(() => {});
      const { bookId, sceneId, activePage } = useFocusStore.getState();
      const names = [...new Set(mentions)];
      begin(
        {
          projectId,
          groupId,
          message: text,
          history,
          bookId,
          sceneId,
          mentions: names.length > 0 ? names : null,
          activePage: activePage ?? null,
        },
        { rename: true, status: 'Analysing message...' },
      );
    },

    retry() {
      const failedSend = get().failedSend;
      if (!failedSend || get().generating) return;
      const earlier = get().messages.slice(0, -1);
      begin(
        {
          projectId: failedSend.projectId,
          groupId: failedSend.groupId,
          message: failedSend.message,
          history: retryHistory(earlier),
          bookId: failedSend.bookId,
          sceneId: failedSend.sceneId,
          mentions: failedSend.mentions,
          activePage: useFocusStore.getState().activePage ?? null,
        },
        { rename: false, status: 'Retrying...' },
      );
    },

    stop() {
      stopTurn?.();
      stopTurn = null;
    },

    clearError: () => set({ error: null }),

    rate(projectId, messageId, rating, category) {
      const message = get().messages.find((m) => m.id === messageId);
      if (!message || isLocalId(messageId)) return;
      set((state) => ({ messageFeedback: { ...state.messageFeedback, [messageId]: rating } }));
      const { settings } = useSettingsStore.getState();
      api
        .setMessageFeedback({
          projectId,
          messageId,
          rating,
          category: rating === 'down' ? (category ?? 'other') : null,
          routeType: message.route_type ?? null,
          model: settings.generation_model,
          provider: settings.provider_type,
          toolsUsed: toolsUsed(message.content),
          hadSelections: message.content.includes('[SELECTED TEXT'),
          hadMentions: message.content.includes('<!--tool_entities:'),
        })
        .catch(() => {});
    },

    async acceptProposal(projectId, messageId, index) {
      if (isLocalId(messageId) || get().busy[`${messageId}:${index}`]) return;
      const proposal = proposalsOf(messageId)[index];
      if (!proposal) return;
      const prose = PROSE_TOOLS.has(proposal.tool_name);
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
        if (sceneId) api.updateSceneStatus(projectId, sceneId, 'ai_updated').catch(() => {});
        projectRefresh.reloadProjectData();
        if (proposal.tool_name === 'write_scene') projectRefresh.reopenEditorBook(projectId);
        else if (sceneId) projectRefresh.refreshEditorScene(projectId, sceneId);
      } else {
        projectRefresh.reloadProjectData();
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
      projectRefresh.reloadProjectData();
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
        results = await api.executeBatch(
          projectId,
          sent.map(({ p }) => ({ tool_name: p.tool_name, arguments: p.arguments })),
          bookId,
          sceneId,
        );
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
            if (target.tool_name === 'write_scene' && typeof result.entity_id === 'string' && result.entity_id) {
              api.updateSceneStatus(projectId, result.entity_id, 'ai_updated').catch(() => {});
            }
            if (PROSE_TOOLS.has(target.tool_name)) {
              const scene = typeof target.arguments.scene_id === 'string' && target.arguments.scene_id ? target.arguments.scene_id : sceneId;
              if (scene) refreshed.add(scene);
            }
          } else {
            failed(target, result ?? null, result ? '' : text || 'No result', false);
          }
        });
      });
      projectRefresh.reloadProjectData();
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

    reset() {
      if (running) {
        stopTurn?.();
        running = null;
      }
      stopTurn = null;
      turnCount += 1;
      if (memoryTimer !== null) clearTimeout(memoryTimer);
      memoryTimer = null;
      set({
        projectId: null,
        groups: [],
        activeGroupId: null,
        messages: [],
        messageFeedback: {},
        error: null,
        streaming: null,
        generating: false,
        contextUsage: EMPTY_USAGE,
        trace: null,
        failedSend: null,
        memoryNotice: false,
        busy: {},
        draft: '',
      });
    },
  };
});

/** The chat panel's answer to the workspace accepting or dismissing an outline preview. */
export const annotateOutlinePreview = (projectId: string, status: 'accepted' | 'dismissed') =>
  useChatStore.getState().annotateOutlinePreview(projectId, status);

registerProjectViewReset(() => useChatStore.getState().reset());

// The Workspace tells how the preview the chat handed over ended; its card says so.
onOutlinePreviewResolved((outcome) => {
  const projectId = useChatStore.getState().projectId;
  if (projectId) annotateOutlinePreview(projectId, outcome);
});
