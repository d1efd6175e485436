// The timelines as the pages use them: the timeline store's actions and readers, run on its current state.
import { actionsOf } from '../base/storeActions';
import type { Timeline } from './bibleTypes';
import { useTimelineStore } from './timelineStore';

const store = () => useTimelineStore.getState();
const action = actionsOf(useTimelineStore);

/** Reads the project's timelines, events and links. */
export const loadTimeline = action('loadTimeline');
/** Adds a timeline. */
export const addTimeline = action('addTimeline');
/** Adds an event at the end of a timeline. */
export const addTimelineEvent = action('addEvent');
/** Adds an event at a position of a timeline. */
export const insertTimelineEvent = action('insertEvent');
/** Stores an event's fields. */
export const updateTimelineEvent = action('updateEvent');
/** Deletes an event. */
export const deleteTimelineEvent = action('deleteEvent');
/** Stores a timeline's events in a new order. */
export const reorderTimelineEvents = action('reorderEvents');
/** Selects a timeline or an event, or nothing. */
export const selectTimelineItem = action('select');

/** Reads the project's timelines when the store holds another project's, or none. */
export function ensureTimeline(projectId: string) {
  const timeline = store();
  if (timeline.projectId !== projectId || timeline.timelines.length === 0) void timeline.loadTimeline(projectId);
}

/** The held timelines. */
export const heldTimelines = (): Timeline[] => store().timelines;
/** The timeline or event chosen in the timeline panel, or null. */
export const heldTimelineSelection = () => store().selection;
/** The text of the last failed change, or null. */
export const timelineError = (): string | null => store().error;
