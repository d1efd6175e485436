// The project's timelines and events, and the timeline panel's selection.
import { create } from 'zustand';
import { registerProjectViewReset } from '../frame/projectViews';
import { errorMessage } from '../ipc';
import * as api from './storyBibleApi';
import type { Timeline, TimelineEvent } from './types';

export type TimelineSelection = { type: 'timeline' | 'event'; id: string };

interface TimelineState {
  projectId: string | null;
  timelines: Timeline[];
  events: TimelineEvent[];
  selection: TimelineSelection | null;
  isLoading: boolean;
  error: string | null;
  loadTimeline(projectId: string): Promise<void>;
  select(selection: TimelineSelection | null): void;
  reset(): void;
}

export const useTimelineStore = create<TimelineState>()((set, get) => ({
  projectId: null,
  timelines: [],
  events: [],
  selection: null,
  isLoading: false,
  error: null,
  async loadTimeline(projectId) {
    if (get().projectId !== projectId) set({ projectId, timelines: [], events: [], selection: null });
    set({ isLoading: true });
    try {
      const data = await api.getTimelineData(projectId);
      if (get().projectId !== projectId) return;
      const bySortOrder = <T extends { sort_order: number }>(a: T, b: T) => a.sort_order - b.sort_order;
      set({ timelines: [...data.timelines].sort(bySortOrder), events: [...data.events].sort(bySortOrder), isLoading: false, error: null });
    } catch (error) {
      set({ isLoading: false, error: errorMessage(error) });
    }
  },
  select: (selection) => set({ selection }),
  reset: () => set({ projectId: null, timelines: [], events: [], selection: null, isLoading: false, error: null }),
}));

registerProjectViewReset(() => useTimelineStore.getState().reset());
