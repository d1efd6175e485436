// Typed calls of the timeline, event, entity-order and knowledge commands the timeline page uses.
import { invoke } from '../ipc';
import type { KnowledgeEntry, Timeline, TimelineEvent } from './bibleTypes';

export interface EventLink {
  event_id_a: string;
  event_id_b: string;
}

export interface TimelineEntity {
  timeline_id: string;
  entity_type: string;
  entity_id: string;
  sort_order: number;
}

export const addTimeline = (projectId: string, name: string) => invoke<Timeline>('add_timeline', { projectId, name });
export const addEvent = (projectId: string, timelineId: string, name: string) => invoke<TimelineEvent>('add_event', { projectId, timelineId, name });
export const insertEventAt = (projectId: string, timelineId: string, name: string, position: number) =>
  invoke<TimelineEvent>('insert_event_at', { projectId, timelineId, name, position });
export const updateTimeline = (projectId: string, id: string, name: string) => invoke<null>('update_timeline', { projectId, id, name });
export const updateEvent = (projectId: string, id: string, name: string, description: string, eventDate: string | null) =>
  invoke<null>('update_event', { projectId, id, name, description, eventDate });
export const deleteTimeline = (projectId: string, id: string) => invoke<null>('delete_timeline', { projectId, id });
export const deleteEvent = (projectId: string, id: string) => invoke<null>('delete_event', { projectId, id });
export const reorderEvents = (projectId: string, eventIds: string[]) => invoke<null>('reorder_events', { projectId, eventIds });
export const reorderTimelines = (projectId: string, timelineIds: string[]) => invoke<null>('reorder_timelines', { projectId, timelineIds });
export const createBranch = (projectId: string, fromEventId: string, name: string) => invoke<Timeline>('create_branch', { projectId, fromEventId, name });
export const linkEvents = (projectId: string, eventIdA: string, eventIdB: string) => invoke<EventLink>('link_events', { projectId, eventIdA, eventIdB });
export const unlinkEvents = (projectId: string, eventIdA: string, eventIdB: string) => invoke<null>('unlink_events', { projectId, eventIdA, eventIdB });

export const getTimelineEntities = (projectId: string, timelineId: string) =>
  invoke<TimelineEntity[]>('get_timeline_entities', { projectId, timelineId, entityType: 'character' });
export const addTimelineEntity = (projectId: string, timelineId: string, entityId: string) =>
  invoke<TimelineEntity>('add_timeline_entity', { projectId, timelineId, entityType: 'character', entityId });
export const removeTimelineEntity = (projectId: string, timelineId: string, entityId: string) =>
  invoke<null>('remove_timeline_entity', { projectId, timelineId, entityType: 'character', entityId });
export const reorderTimelineEntities = (projectId: string, timelineId: string, entityIds: string[]) =>
  invoke<null>('reorder_timeline_entities', { projectId, timelineId, entityType: 'character', entityIds });
export const getKnowledgeForTimeline = (projectId: string, timelineId: string) =>
  invoke<KnowledgeEntry[]>('get_knowledge_for_timeline', { projectId, timelineId });
export const addKnowledgeEntry = (projectId: string, entityId: string, eventId: string, content: string) =>
  invoke<KnowledgeEntry>('add_knowledge_entry', { projectId, entityType: 'character', entityId, eventId, content });
export const updateKnowledgeEntry = (projectId: string, id: string, content: string) => invoke<null>('update_knowledge_entry', { projectId, id, content });
export const deleteKnowledgeEntry = (projectId: string, id: string) => invoke<null>('delete_knowledge_entry', { projectId, id });
