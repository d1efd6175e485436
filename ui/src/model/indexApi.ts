// Calls of the semantic index's commands.
import * as calls from '../ipc/calls';

type SceneIndexOutcome = { type: 'unchanged' } | { type: 'indexed'; chunks: number } | { type: 'cleared' };

/** What indexing one scene did. */
export interface SceneIndexResult {
  scene_id: string;
  result: SceneIndexOutcome;
}

/** Indexes one scene for the assistant's search. */
export function indexScene(projectId: string, sceneId: string) {
  return calls.indexScene<SceneIndexResult>({ projectId, sceneId });
}
