// Calls of the semantic index's commands.
import { invoke } from '../ipc';

export type SceneIndexOutcome = { type: 'unchanged' } | { type: 'indexed'; chunks: number } | { type: 'cleared' };

export interface SceneIndexResult {
  scene_id: string;
  result: SceneIndexOutcome;
}

export function indexScene(projectId: string, sceneId: string) {
  return invoke<SceneIndexResult>('index_scene', { projectId, sceneId });
}
