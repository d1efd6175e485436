// The project's timelines and events, and the timeline panel's selection.
import { create } from 'zustand';
import { registerProjectViewReset } from '../base/projectViews';
import { onProjectChange } from './projectChanges';
import { errorMessage } from '../ipc';
import type { EventLink } from '../ipc/calls';
import type { Timeline, TimelineEvent } from './bibleTypes';
import {
  addEvent,
  addTimeline,
  createBranch,
  deleteEvent,
  deleteTimeline,
  getTimelineData,
  insertEventAt,
  linkEvents,
  reorderEvents,
  reorderTimelines,
  unlinkEvents,
  updateEvent,
  updateTimeline,
} from '../ipc/calls';

/** The selected timeline or event. */
export type TimelineSelection = { type: 'timeline' | 'event'; id: string };

interface TimelineState {
  projectId: string | null;
  timelines: Timeline[];
  events: TimelineEvent[];
  eventLinks: EventLink[];
  selection: TimelineSelection | null;
  isLoading: boolean;
  error: string | null;
  loadTimeline(projectId: string): Promise<void>;
  /** The change actions: each runs one command and loads again; a failure is kept in `error` and answers false. */
  addTimeline(projectId: string, name: string): Promise<boolean>;
  addEvent(projectId: string, timelineId: string, name: string): Promise<boolean>;
  insertEvent(projectId: string, timelineId: string, name: string, position: number): Promise<boolean>;
  updateTimeline(projectId: string, id: string, name: string): Promise<boolean>;
  updateEvent(projectId: string, id: string, name: string, description: string, eventDate: string | null): Promise<boolean>;
  deleteTimeline(projectId: string, id: string): Promise<boolean>;
  deleteEvent(projectId: string, id: string): Promise<boolean>;
  reorderEvents(projectId: string, eventIds: string[]): Promise<boolean>;
  reorderTimelines(projectId: string, timelineIds: string[]): Promise<boolean>;
  createBranch(projectId: string, fromEventId: string, name: string): Promise<boolean>;
  fork(projectId: string, timelineId: string, position: number): Promise<boolean>;
  linkEvents(projectId: string, a: string, b: string): Promise<boolean>;
  unlinkEvents(projectId: string, a: string, b: string): Promise<boolean>;
  select(selection: TimelineSelection | null): void;
  reset(): void;
}

/** The project's timelines, events and their links. */
export const useTimelineStore = create<TimelineState>()((set, get) => {
  const changing = async (projectId: string, run: () => Promise<unknown>, after?: () => void): Promise<boolean> => {
    try {
      await run();
    } catch (error) {
      set({ error: errorMessage(error) });
      return false;
    }
    after?.();
    await get().loadTimeline(projectId);
    return true;
  };
  const clearSelection = (type: TimelineSelection['type'], id: string) => () => {
    const selection = get().selection;
    if (selection?.type === type && selection.id === id) set({ selection: null });
  };
  return {
  projectId: null,
  timelines: [],
  events: [],
  eventLinks: [],
  selection: null,
  isLoading: false,
  error: null,
  async loadTimeline(projectId) {
    if (get().projectId !== projectId) set({ projectId, timelines: [], events: [], eventLinks: [], selection: null });
    set({ isLoading: true });
    try {
      const data = await getTimelineData({ projectId });
      if (get().projectId !== projectId) return;
      const bySortOrder = <T extends { sort_order: number }>(a: T, b: T) => a.sort_order - b.sort_order;
      set({ timelines: [...data.timelines].sort(bySortOrder), events: [...data.events].sort(bySortOrder), eventLinks: data.event_links ?? [], isLoading: false, error: null });
    } catch (error) {
      set({ isLoading: false, error: errorMessage(error) });
    }
  },
  addTimeline: (projectId, name) => changing(projectId, () => addTimeline({ projectId, name })),
  addEvent: (projectId, timelineId, name) => changing(projectId, () => addEvent({ projectId, timelineId, name })),
  insertEvent: (projectId, timelineId, name, position) => changing(projectId, () => insertEventAt({ projectId, timelineId, name, position })),
  updateTimeline: (projectId, id, name) => changing(projectId, () => updateTimeline({ projectId, id, name })),
  updateEvent: (projectId, id, name, description, eventDate) => changing(projectId, () => updateEvent({ projectId, id, name, description, eventDate })),
  deleteTimeline: (projectId, id) => changing(projectId, () => deleteTimeline({ projectId, id }), clearSelection('timeline', id)),
  deleteEvent: (projectId, id) => changing(projectId, () => deleteEvent({ projectId, id }), clearSelection('event', id)),
  reorderEvents: (projectId, eventIds) => changing(projectId, () => reorderEvents({ projectId, eventIds })),
  reorderTimelines: (projectId, timelineIds) => changing(projectId, () => reorderTimelines({ projectId, timelineIds })),
  createBranch: (projectId, fromEventId, name) => changing(projectId, () => createBranch({ projectId, fromEventId, name })),
  fork: (projectId, timelineId, position) =>
    changing(projectId, async () => {
      const fork = await insertEventAt({ projectId, timelineId, name: 'Fork', position });
      await createBranch({ projectId, fromEventId: fork.id, name: 'New Branch' });
    }),
  linkEvents: (projectId, a, b) => changing(projectId, () => linkEvents({ projectId, eventIdA: a, eventIdB: b })),
  unlinkEvents: (projectId, a, b) => changing(projectId, () => unlinkEvents({ projectId, eventIdA: a, eventIdB: b })),
  select: (selection) => set({ selection }),
  reset: () => set({ projectId: null, timelines: [], events: [], eventLinks: [], selection: null, isLoading: false, error: null }),
  };
});

registerProjectViewReset(() => useTimelineStore.getState().reset());

onProjectChange(['timeline'], (projectId) => {
  const store = useTimelineStore.getState();
  if (store.projectId === projectId) void store.loadTimeline(projectId);
});
