// Typed calls of the book, chapter, scene, search, cover and outline commands the Workspace uses.
import * as calls from '../ipc/calls';
import { flatKeys } from '../ipc/flatKeys';
import type { Scene } from './manuscript';

/** The planning fields of a scene that an update stores. */
export interface SceneFields {
  synopsis: string;
  outline_notes: string;
  pov_character_id: string | null;
  location_id: string | null;
  event_id: string | null;
  event_position: string;
  scene_type: string;
  character_ids: string;
  item_ids: string;
  tags: string;
}

/** The planning fields of a scene that an update stores. */
export const sceneFields = (scene: Scene): SceneFields => ({
  synopsis: scene.synopsis,
  outline_notes: scene.outline_notes,
  pov_character_id: scene.pov_character_id,
  location_id: scene.location_id,
  event_id: scene.event_id,
  event_position: scene.event_position,
  scene_type: scene.scene_type,
  character_ids: scene.character_ids,
  item_ids: scene.item_ids,
  tags: scene.tags,
});

/** Stores a scene's planning fields. */
export const updateScene = (projectId: string, id: string, fields: SceneFields) =>
  calls.updateScene({ projectId, id, ...flatKeys(fields) });

