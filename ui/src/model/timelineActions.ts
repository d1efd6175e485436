// The timelines as the pages use them: the timeline store's actions and readers, run on its current state.
import { actionsOf } from '../base/storeActions';
import type { Timeline } from './bibleTypes';
import { useTimelineStore } from './timelineStore';

const store = () => useTimelineStore.getState();
const action = actionsOf(useTimelineStore);

export const loadTimeline = action('loadTimeline');
export const addTimeline = action('addTimeline');
export const addTimelineEvent = action('addEvent');
export const insertTimelineEvent = action('insertEvent');
export const updateTimelineEvent = action('updateEvent');
export const deleteTimelineEvent = action('deleteEvent');
export const reorderTimelineEvents = action('reorderEvents');
export const selectTimelineItem = action('select');

/** Reads the project's timelines when the store holds another project's, or none. */
export function ensureTimeline(projectId: string) {
  const timeline = store();
  if (timeline.projectId !== projectId || timeline.timelines.length === 0) void timeline.loadTimeline(projectId);
}

export const heldTimelines = (): Timeline[] => store().timelines;
/** The timeline or event chosen in the timeline panel, or null. */
export const heldTimelineSelection = () => store().selection;
/** The text of the last failed change, or null. */
export const timelineError = (): string | null => store().error;
