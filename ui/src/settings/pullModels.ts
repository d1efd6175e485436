// Serial pulls of Ollama models with a run counter, so a cancelled run's late events are ignored.
import { Channel, errorMessage } from '../ipc';
import { SETTINGS_DEFAULTS } from '../ipc/calls';
import { pullOllamaModel } from '../model/settingsApi';
import type { OllamaPullEvent } from '../model/settingsTypes';

export interface PullStatus {
  status: string;
  total: number | null;
  completed: number | null;
  done: boolean;
  error: string | null;
}

export interface PullControl {
  /** Increments with every run and every cancel. */
  run: number;
  cancelled: boolean;
}

/**
 * Pulls the models one after another. `update` receives every status change; the answer is false when the
 * run was cancelled or replaced (the caller then leaves its state alone).
 */
export async function pullModelsInOrder(
  models: string[],
  baseUrl: string,
  control: PullControl,
  update: (model: string, status: PullStatus) => void,
): Promise<boolean> {
  control.cancelled = false;
  const myRun = ++control.run;
  for (const model of models) update(model, { status: 'Waiting...', total: null, completed: null, done: false, error: null });
  for (const model of models) {
    if (control.cancelled) break;
    update(model, { status: 'Starting download...', total: null, completed: null, done: false, error: null });
    const channel = new Channel<OllamaPullEvent>((event) => {
      if (control.run !== myRun || !event) return;
      if (event.type === 'progress') {
        update(model, {
          status: event.data.status || 'Downloading...',
          total: event.data.total,
          completed: event.data.completed,
          done: false,
          error: null,
        });
      } else if (event.type === 'complete') {
        update(model, { status: 'Installed', total: null, completed: null, done: true, error: null });
      } else if (event.type === 'error') {
        update(model, { status: 'Failed', total: null, completed: null, done: true, error: event.data.message });
      }
    });
    try {
      await pullOllamaModel(model, baseUrl || SETTINGS_DEFAULTS.ollama_base_url, channel);
    } catch (error) {
      if (control.run !== myRun) break;
      update(model, { status: 'Failed', total: null, completed: null, done: true, error: errorMessage(error) });
    } finally {
      channel.close();
    }
  }
  return control.run === myRun;
}
