// The settings record and the replies of the settings commands, as the back end writes them.
import type { BalanceApiResp, EmbeddingProvider, ModelDetail, ProviderType, Settings, SystemInfo } from '../ipc/calls';

/** The records and enumerations as the back end describes them. */
export type { BalanceApiResp, EmbeddingProvider, ModelDetail, ProviderType, Settings, SystemInfo };

/** The events of an Ollama model pull. */
export type OllamaPullEvent =
  | { type: 'progress'; data: { model: string; status: string; total: number | null; completed: number | null } }
  | { type: 'complete'; data: { model: string } }
  | { type: 'error'; data: { model: string; message: string } };

/** A progress event of indexing the project. */
export interface IndexProgress {
  type: string;
  data: { current?: number; total?: number; book_name?: string };
}

/** What indexing the project did. */
export interface IndexProjectResult {
  total_indexed: number;
  total_unchanged: number;
  total_failed: number;
  first_error?: string | null;
}
