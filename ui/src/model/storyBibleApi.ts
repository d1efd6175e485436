// Typed calls of the story-bible commands.
import { invoke } from '../ipc';
import type { Character, Item, KnowledgeEntry, Location, Relationship, Timeline, TimelineEvent, WorldEntry } from './bibleTypes';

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

export const getAllWorldEntries = (projectId: string) => invoke<WorldEntry[]>('get_all_world_entries', { projectId });
export const addCharacter = (projectId: string, name: string, role: string) => invoke<Character>('add_character', { projectId, name, role });
export const addLocation = (projectId: string, name: string) => invoke<Location>('add_location', { projectId, name });
export const addItem = (projectId: string, name: string) => invoke<Item>('add_item', { projectId, name });
export const addWorldEntry = (projectId: string, name: string, category: string) =>
  invoke<WorldEntry>('add_world_entry', { projectId, name, category });

export type CharacterFields = Omit<Character, 'id'>;
export type LocationFields = Omit<Location, 'id'>;
export type ItemFields = Omit<Item, 'id'>;
export type WorldEntryFields = Omit<WorldEntry, 'id'>;

export const updateCharacter = (projectId: string, id: string, form: CharacterFields) =>
  invoke<unknown>('update_character', {
    projectId,
    id,
    name: form.name,
    aliases: form.aliases,
    role: form.role,
    description: form.description,
    appearance: form.appearance,
    personality: form.personality,
    speakingStyle: form.speaking_style,
    backstory: form.backstory,
    goals: form.goals,
    strengths: form.strengths,
    weaknesses: form.weaknesses,
    arcNotes: form.arc_notes,
  });
export const updateLocation = (projectId: string, id: string, form: LocationFields) =>
  invoke<unknown>('update_location', {
    projectId,
    id,
    name: form.name,
    aliases: form.aliases || '[]',
    parentId: form.parent_id ?? null,
    locationType: form.location_type,
    description: form.description,
    mood: form.mood,
    sensory: form.sensory,
    history: form.history,
  });
export const updateWorldEntry = (projectId: string, id: string, form: WorldEntryFields) =>
  invoke<unknown>('update_world_entry', {
    projectId,
    id,
    name: form.name,
    category: form.category,
    content: form.content,
    featuredImage: form.featured_image,
  });

export const deleteCharacter = (projectId: string, id: string) => invoke<unknown>('delete_character', { projectId, id });
export const deleteLocation = (projectId: string, id: string) => invoke<unknown>('delete_location', { projectId, id });
export const deleteItem = (projectId: string, id: string) => invoke<unknown>('delete_item', { projectId, id });
export const deleteWorldEntry = (projectId: string, id: string) => invoke<unknown>('delete_world_entry', { projectId, id });

export const uploadEntityImage = (projectId: string, entityType: string, entityId: string, sourcePath: string) =>
  invoke<string>('upload_entity_image', { projectId, entityType, entityId, sourcePath });
export const deleteEntityImage = (projectId: string, entityType: string, entityId: string) =>
  invoke<unknown>('delete_entity_image', { projectId, entityType, entityId });

export const addKnowledgeEntry = (projectId: string, entityType: string, entityId: string, eventId: string, content: string) =>
  invoke<KnowledgeEntry>('add_knowledge_entry', { projectId, entityType, entityId, eventId, content });
export const updateKnowledgeEntry = (projectId: string, id: string, content: string) =>
  invoke<unknown>('update_knowledge_entry', { projectId, id, content });
export const deleteKnowledgeEntry = (projectId: string, id: string) => invoke<unknown>('delete_knowledge_entry', { projectId, id });

export const getRelationshipsForCharacter = (projectId: string, characterId: string) =>
  invoke<Relationship[]>('get_relationships_for_character', { projectId, characterId });
export const addRelationship = (projectId: string, characterAId: string, characterBId: string, relType: string, label: string) =>
  invoke<Relationship>('add_relationship', { projectId, characterAId, characterBId, relType, label, bidirectional: null });
export const updateRelationship = (projectId: string, id: string, relType: string, label: string, bidirectional: boolean) =>
  invoke<unknown>('update_relationship', { projectId, id, relType, label, bidirectional });
export const swapRelationshipDirection = (projectId: string, id: string) => invoke<unknown>('swap_relationship_direction', { projectId, id });
export const deleteRelationship = (projectId: string, id: string) => invoke<unknown>('delete_relationship', { projectId, id });
