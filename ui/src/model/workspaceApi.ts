// Typed calls of the book, chapter, scene, search, cover and outline commands the Workspace uses.
import * as calls from '../ipc/calls';
import { flatKeys } from '../ipc/flatKeys';
import type { Scene } from './manuscript';

const SCENE_FIELDS = ['synopsis', 'outline_notes', 'pov_character_id', 'location_id', 'event_id', 'event_position', 'scene_type', 'character_ids', 'item_ids', 'tags'] as const;

/** The planning fields of a scene that an update stores. */
export type SceneFields = Pick<Scene, (typeof SCENE_FIELDS)[number]>;

/** The planning fields of a scene that an update stores. */
export const sceneFields = (scene: Scene): SceneFields => Object.fromEntries(SCENE_FIELDS.map((key) => [key, scene[key]])) as SceneFields;

/** Stores a scene's planning fields. */
export const updateScene = (projectId: string, id: string, fields: SceneFields) =>
  calls.updateScene({ projectId, id, ...flatKeys(fields) });

