// Typed calls of the settings, system and model-pull commands.
import * as calls from '../ipc/calls';
import { Channel } from '../ipc';
import type { IndexProgress, IndexProjectResult, OllamaPullEvent } from './settingsTypes';

export function pullOllamaModel(model: string, baseUrl: string, onEvent: Channel<OllamaPullEvent>) {
  return calls.pullOllamaModel({ model, baseUrl, onEvent });
}

export function indexProject(projectId: string, force: boolean, onProgress: Channel<IndexProgress>) {
  return calls.indexProject<IndexProjectResult>({ projectId, force, onProgress });
}
