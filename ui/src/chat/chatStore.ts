// The chat panel's state: conversations, the open conversation's messages and ratings, and the running turn.
// One store, because a turn's stream, its conversation's messages and their ratings change together; the
// turn's message is reduced in turnReducer.ts and the proposal actions live in proposalActions.ts.
import { create } from 'zustand';
import { bestEffort } from '../base/bestEffort';
import { storeOrShow } from '../base/failureNotices';
import { focusedPage, heldFocus } from '../base/focusStore';
import { onOutlinePreviewResolved, showOutlinePreview } from '../base/outlinePreview';
import { registerProjectViewReset } from '../base/projectViews';
import { sessionTextStorage } from '../base/storage';
import { errorMessage } from '../ipc';
import { heldSettings } from '../model/settingsActions';
import { buildHistory, retryHistory } from './history';
import { toolsUsed } from './markers';
import { asksRewrite, reviewRewrite, selectionMessage, type ChatSelection } from './selection';
import { isLocalId } from './proposals';
import { proposalActions } from './proposalActions';
import { estimateUsage, streamChat, type ChatStream, type SendArgs } from './streamChat';
import { newStreaming, reduceTurn, type TurnEvent } from './turnReducer';
import type { ChatMessage, ContextUsage, RouteDecision } from '../model/chatTypes';
import type { ChatState, Rating } from './chatState';
import { setPage } from '../base/navigation';
import {
  addChatMessage,
  createChatGroup,
  deleteChatGroup,
  getChatMessages,
  getGroupFeedback,
  listChatGroups,
  retryUnsentFeedback,
  setMessageFeedback,
  updateChatGroup,
} from '../ipc/calls';

const NEW_CONVERSATION = 'New conversation';
/** Where a window keeps its open conversation of each project, so a reload of the page opens it again. */
const OPEN_CONVERSATION_KEY = 'pagora-open-conversation';
const MEMORY_NOTICE_MS = 6000;

const EMPTY_USAGE: ContextUsage = { used_chars: 8000, budget_chars: 128000, message_count: 0 };

// Outside the observable state: the running turn's stream and the counter that tells turns apart.
let running: ChatStream | null = null;
let turnCount = 0;
let memoryTimer: ReturnType<typeof setTimeout> | null = null;

const now = () => Date.now();

interface TurnOptions {
  rename: boolean;
  status: string;
  /** The passage whose rewrite the reply is, when the message asks for one. */
  rewrite?: ChatSelection | null;
}

/** The new name of a conversation after its first reply. */
function conversationTitle(route: RouteDecision | null, message: string): string {
  const title = route?.title;
  if (typeof title === 'string' && title !== '') return title;
  return message.length > 40 ? `${message.slice(0, 40)}...` : message;
}

/** The name itself, or, when another conversation has it already, the name with the first free " (n)" from 2. */
function distinctName(name: string, others: readonly string[]): string {
  const taken = new Set(others);
  if (!taken.has(name)) return name;
  let n = 2;
  while (taken.has(`${name} (${n})`)) n += 1;
  return `${name} (${n})`;
}

function openConversations(): Record<string, string> {
  try {
    const stored: unknown = JSON.parse(sessionTextStorage().getItem(OPEN_CONVERSATION_KEY) ?? '{}');
    return stored && typeof stored === 'object' && !Array.isArray(stored) ? (stored as Record<string, string>) : {};
  } catch {
    return {};
  }
}

/** Remembers, for this window, which conversation of the project is open; null forgets it. */
function rememberOpen(projectId: string, groupId: string | null): void {
  const open = openConversations();
  if (groupId === null) delete open[projectId];
  else open[projectId] = groupId;
  sessionTextStorage().setItem(OPEN_CONVERSATION_KEY, JSON.stringify(open));
}

export const useChatStore = create<ChatState>()((set, get) => {
  const startTurn = (args: SendArgs, options: TurnOptions) => {
    const turn = ++turnCount;
    const isCurrent = () => turn === turnCount;
    let route: RouteDecision | null = null;
    let ended = false;
    let cancelledPartial: string | null = null;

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
      toolActivity: (activity) => update({ kind: 'toolActivity', activity }),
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
        showOutlinePreview(preview);
        if (focusedPage() !== 'workspace') setPage('workspace');
      },
      done: ({ content, message_id }) => {
        const endedBefore = ended;
        finish();
        if (options.rename) void renameAfterReply(args, route);
        if (!endedBefore && cancelledPartial === null && options.rewrite && get().projectId === args.projectId && content !== '') {
          const { rewrite } = options;
          if (asksRewrite(args.message.split('[SELECTED TEXT')[0], route?.task_type)) {
            if (reviewRewrite(rewrite, content)) {
              if (focusedPage() !== 'editor') setPage('editor');
            } else set({ error: 'The passage changed in the Editor before the rewrite arrived; the rewrite is in the chat.' });
          }
        }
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
              rewrite: options.rewrite ?? null,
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
    const others = get().groups.filter((g) => g.id !== args.groupId).map((g) => g.name);
    const name = distinctName(conversationTitle(route, args.message), others);
    try {
      await updateChatGroup({ projectId: args.projectId, id: args.groupId, name });
      set((state) => ({ groups: state.groups.map((g) => (g.id === args.groupId ? { ...g, name } : g)) }));
    } catch (error) {
      set({ error: errorMessage(error) });
    }
  };

  let stopTurn: (() => void) | null = null;
  const begin = (args: SendArgs, options: TurnOptions) => {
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
    selection: null,

    setDraft: (draft) => set({ draft }),
    setSelection: (selection) => set({ selection }),
    ...proposalActions(set, get),

    async loadGroups(projectId) {
      if (get().projectId !== projectId) {
        // The first load in a page keeps what the Editor has put in the box already.
        const kept = get().projectId === null ? { draft: get().draft, selection: get().selection } : {};
        get().reset();
        set({ projectId, ...kept });
      }
      void bestEffort('sending the ratings kept from earlier', retryUnsentFeedback({ projectId }));
      try {
        const groups = await listChatGroups({ projectId });
        if (get().projectId !== projectId) return;
        set({ groups });
        // After a reload of the page the conversation that was open opens again.
        const open = openConversations()[projectId];
        if (get().activeGroupId === null && open && groups.some((g) => g.id === open)) await get().selectGroup(projectId, open);
      } catch {
        // The last list stays.
      }
    },

    async selectGroup(projectId, groupId) {
      set({ activeGroupId: groupId, messages: [], messageFeedback: {}, error: null, trace: null, failedSend: null });
      rememberOpen(projectId, groupId);
      try {
        const messages = await getChatMessages({ projectId, groupId });
        if (get().activeGroupId !== groupId) return;
        set({ messages, contextUsage: estimateUsage(messages) });
      } catch (error) {
        if (get().activeGroupId === groupId) set({ error: errorMessage(error) });
        return;
      }
      try {
        const rows = await getGroupFeedback({ projectId, groupId });
        if (get().activeGroupId !== groupId) return;
        const messageFeedback: Record<string, Rating> = {};
        for (const row of rows) if (row.rating === 'up' || row.rating === 'down') messageFeedback[row.message_id] = row.rating;
        set({ messageFeedback });
      } catch {
        // Ratings stay unshown.
      }
    },

    async newGroup(projectId) {
      try {
        const group = await createChatGroup({ projectId, name: NEW_CONVERSATION, category: 'brainstorm' });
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
        rememberOpen(projectId, group.id);
        return group;
      } catch (error) {
        set({ error: errorMessage(error) });
        return null;
      }
    },

    async removeGroup(projectId, id) {
      try {
        await deleteChatGroup({ projectId, id });
      } catch (error) {
        set({ error: errorMessage(error) });
        return;
      }
      if (get().activeGroupId === id) rememberOpen(projectId, null);
      set((state) => ({
        groups: state.groups.filter((g) => g.id !== id),
        ...(state.activeGroupId === id
          ? { activeGroupId: null, messages: [], messageFeedback: {}, trace: null, failedSend: null, contextUsage: EMPTY_USAGE }
          : {}),
      }));
    },

    async sendMessage(projectId, typed, mentions = []) {
      if (get().generating || typed.trim() === '') return;
      const selection = get().selection;
      const text = selection ? selectionMessage(typed, selection) : typed;
      if (selection) set({ selection: null });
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
      void storeOrShow('your chat message', () => addChatMessage({ projectId, groupId, role: 'user', content: text, tokenCount: null }));
      const { bookId, sceneId } = heldFocus();
      const activePage = focusedPage();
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
        { rename: true, status: 'Analysing message...', rewrite: selection },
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
          activePage: focusedPage() ?? null,
        },
        { rename: false, status: 'Retrying...', rewrite: failedSend.rewrite },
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
      const settings = heldSettings();
      const feedback = {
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
      };
      void storeOrShow('your rating of the reply', () => setMessageFeedback({ ...feedback }));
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
        selection: null,
      });
    },
  };
});

/** The chat panel's answer to the workspace accepting or dismissing an outline preview. */
const annotateOutlinePreview = (projectId: string, status: 'accepted' | 'dismissed') =>
  useChatStore.getState().annotateOutlinePreview(projectId, status);

registerProjectViewReset(() => useChatStore.getState().reset());

// The Workspace tells how the preview the chat handed over ended; its card says so.
onOutlinePreviewResolved((outcome) => {
  const projectId = useChatStore.getState().projectId;
  if (projectId) annotateOutlinePreview(projectId, outcome);
});
