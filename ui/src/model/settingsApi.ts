// Typed calls of the settings, system and model-pull commands.
import * as calls from '../ipc/calls';
import { Channel } from '../ipc';
import type { IndexProgress, IndexProjectResult, OllamaPullEvent } from './settingsTypes';

/** Pulls an Ollama model, reporting progress on the channel. */
export function pullOllamaModel(model: string, baseUrl: string, onEvent: Channel<OllamaPullEvent>) {
  return calls.pullOllamaModel({ model, baseUrl, onEvent });
}

/** Indexes the whole project for the assistant's search, reporting progress on the channel. */
export function indexProject(projectId: string, force: boolean, onProgress: Channel<IndexProgress>) {
  return calls.indexProject<IndexProjectResult>({ projectId, force, onProgress });
}
