// Calls of the semantic index's commands.
import * as calls from '../ipc/calls';

type SceneIndexOutcome = { type: 'unchanged' } | { type: 'indexed'; chunks: number } | { type: 'cleared' };

export interface SceneIndexResult {
  scene_id: string;
  result: SceneIndexOutcome;
}

export function indexScene(projectId: string, sceneId: string) {
  return calls.indexScene<SceneIndexResult>({ projectId, sceneId });
}
