// Typed calls of the story-bible commands the manuscript views use.
import { invoke } from '../ipc';
import type { Character, Item, KnowledgeEntry, Location, Timeline, TimelineEvent } from './types';

export const getAllCharacters = (projectId: string) => invoke<Character[]>('get_all_characters', { projectId });
export const getAllLocations = (projectId: string) => invoke<Location[]>('get_all_locations', { projectId });
export const getAllItems = (projectId: string) => invoke<Item[]>('get_all_items', { projectId });
export const getTimelineData = (projectId: string) =>
  invoke<{ timelines: Timeline[]; events: TimelineEvent[]; event_links: { event_id_a: string; event_id_b: string }[] }>('get_timeline_data', { projectId });
export const getKnowledgeForEntity = (projectId: string, entityType: string, entityId: string) =>
  invoke<KnowledgeEntry[]>('get_knowledge_for_entity', { projectId, entityType, entityId });
export const updateItem = (projectId: string, item: Item) =>
  invoke<unknown>('update_item', {
    projectId,
    id: item.id,
    name: item.name,
    itemType: item.item_type,
    createdDate: item.created_date,
    description: item.description,
    provenance: item.provenance,
    significance: item.significance,
    requiresResolution: item.requires_resolution,
    introducedInSceneId: item.introduced_in_scene_id,
    resolvedInSceneId: item.resolved_in_scene_id,
  });
