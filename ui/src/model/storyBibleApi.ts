// Typed calls of the story-bible commands.
import * as calls from '../ipc/calls';
import type { Character, Item, Location, WorldEntry } from './bibleTypes';

/** Stores an item's fields. */
export const updateItem = (projectId: string, item: Item) =>
  calls.updateItem({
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

/** A character's fields without its id. */
export type CharacterFields = Omit<Character, 'id'>;
/** A location's fields without its id. */
export type LocationFields = Omit<Location, 'id'>;
/** An item's fields without its id. */
export type ItemFields = Omit<Item, 'id'>;
/** A world entry's fields without its id. */
export type WorldEntryFields = Omit<WorldEntry, 'id'>;

