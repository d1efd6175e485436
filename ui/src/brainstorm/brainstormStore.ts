// The brainstorm's conversation, the concept gathered from it and the outline, for the "New from AI Chat" page.
import { create } from 'zustand';
import { bestEffort } from '../base/bestEffort';
import { Channel, errorMessage } from '../ipc';
import { brainstormApi } from './brainstormApi';
import { mergeConcept } from './mergeConcept';
import type { BookConcept, BookOutline, BrainstormEvent, BrainstormMessage } from './types';

interface BrainstormState {
  messages: BrainstormMessage[];
  streamingContent: string;
  extractedConcept: BookConcept;
  isStreaming: boolean;
  isReadyToCreate: boolean;
  readyData: BookOutline | null;
  error: string | null;
  hasStarted: boolean;
  startConversation(): void;
  sendMessage(text: string): void;
  cancel(): void;
  reset(): void;
  setError(error: string | null): void;
}

const INITIAL = {
  messages: [] as BrainstormMessage[],
  streamingContent: '',
  extractedConcept: {} as BookConcept,
  isStreaming: false,
  isReadyToCreate: false,
  readyData: null as BookOutline | null,
  error: null as string | null,
  hasStarted: false,
};

// A reset begins a new conversation: events of turns begun before it are dropped.
let conversation = 0;
// The turn whose events drive the running bubble; an earlier one only appends its reply.
let latestTurn = 0;
// Set by a cancel: the turn's remaining tokens are dropped, its done still appends.
let cancelledTurn = 0;
// The last cancel sent; a new turn starts only once it has been answered, so it cannot stop that turn.
let cancelling: Promise<unknown> = Promise.resolve();
const sendCancel = () => {
  cancelling = bestEffort('stopping the brainstorm turn on the back end', brainstormApi.cancel());
};

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

export const useBrainstormStore = create<BrainstormState>()((set, get) => {
  const runTurn = (messages: BrainstormMessage[]) => {
    const ownConversation = conversation;
    const turn = ++latestTurn;
    const current = () => ownConversation === conversation;
    const running = () => current() && turn === latestTurn;
    const channel = new Channel<BrainstormEvent>((event) => {
      if (!current()) {
        if (event?.type === 'done') channel.close();
        return;
      }
      switch (event?.type) {
        case 'token':
          if (running() && cancelledTurn !== turn) set((state) => ({ streamingContent: state.streamingContent + String(event.data ?? '') }));
          return;
        case 'tool_call': {
          const { name, arguments: args } = isRecord(event.data) ? (event.data as { name?: unknown; arguments?: unknown }) : {};
          if (name === 'update_book_concept') set((state) => ({ extractedConcept: mergeConcept(state.extractedConcept, args) }));
          else if (name === 'ready_to_create') set({ isReadyToCreate: true, readyData: isRecord(args) ? (args as BookOutline) : {} });
          else console.info('Brainstorm: ignored tool call', name);
          return;
        }
        case 'done': {
          channel.close();
          const content = isRecord(event.data) ? String(event.data.content ?? '') : '';
          const assistant: BrainstormMessage = { role: 'assistant', content };
          if (running()) set((state) => ({ messages: [...state.messages, assistant], streamingContent: '', isStreaming: false }));
          else set((state) => ({ messages: [...state.messages, assistant] }));
          return;
        }
        case 'error':
          if (running()) set({ error: String(event.data ?? ''), isStreaming: false, streamingContent: '' });
          return;
        default:
          console.info('Brainstorm: unknown event', event);
      }
    });
    const concept = get().extractedConcept;
    cancelling.then(() => brainstormApi.sendMessage(messages, concept, channel)).catch((failure: unknown) => {
      channel.close();
      if (running()) set({ error: errorMessage(failure), isStreaming: false, streamingContent: '' });
    });
  };

  return {
    ...INITIAL,

    startConversation() {
      const { hasStarted, isStreaming } = get();
      if (hasStarted || isStreaming) return;
      set({ hasStarted: true, isStreaming: true, streamingContent: '', error: null });
      runTurn([]);
    },

    sendMessage(text) {
      if (get().isStreaming) return;
      const messages: BrainstormMessage[] = [...get().messages, { role: 'user', content: text }];
      set({ messages, isStreaming: true, streamingContent: '', error: null });
      runTurn(messages);
    },

    cancel() {
      cancelledTurn = latestTurn;
      sendCancel();
      set({ isStreaming: false, streamingContent: '' });
    },

    reset() {
      conversation += 1;
      sendCancel();
      set({ ...INITIAL });
    },

    setError: (error) => set({ error }),
  };
});
