// The settings record and the replies of the settings commands, as the back end writes them.
import type { BalanceApiResp, ModelDetail, Settings, SystemInfo } from '../ipc/calls';

/** The records as the back end describes them. */
export type { BalanceApiResp, ModelDetail, Settings, SystemInfo };

export type ProviderType = 'none' | 'ollama' | 'open_ai' | 'anthropic' | 'subscription';
export type EmbeddingProvider = 'built_in' | 'ollama' | 'open_ai';


export type OllamaPullEvent =
  | { type: 'progress'; data: { model: string; status: string; total: number | null; completed: number | null } }
  | { type: 'complete'; data: { model: string } }
  | { type: 'error'; data: { model: string; message: string } };

export interface IndexProgress {
  type: string;
  data: { current?: number; total?: number; book_name?: string };
}

export interface IndexProjectResult {
  total_indexed: number;
  total_unchanged: number;
  total_failed: number;
  first_error?: string | null;
}
