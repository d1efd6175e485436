// The settings record and the replies of the settings commands, as the back end writes them.

export type ProviderType = 'none' | 'ollama' | 'open_ai' | 'anthropic' | 'subscription';
export type EmbeddingProvider = 'built_in' | 'ollama' | 'open_ai';

export interface Settings {
  provider_type: ProviderType;
  generation_model: string;
  generation_temperature: number;
  router_model: string;
  router_temperature: number;
  summarise_model: string;
  ollama_base_url: string;
  openai_api_key: string;
  anthropic_api_key: string;
  subscription_token: string;
  retrieval_k: number;
  principles_k: number;
  setup_completed: boolean;
  walkthrough_completed: boolean;
  ollama_read_tools: boolean;
  ollama_write_tools: boolean;
  openai_read_tools: boolean;
  openai_write_tools: boolean;
  anthropic_read_tools: boolean;
  anthropic_write_tools: boolean;
  ollama_max_read_turns: number;
  ollama_max_write_turns: number;
  openai_max_read_turns: number;
  openai_max_write_turns: number;
  anthropic_max_read_turns: number;
  anthropic_max_write_turns: number;
  ollama_inject_story_bible: boolean;
  openai_inject_story_bible: boolean;
  anthropic_inject_story_bible: boolean;
  ollama_num_ctx: number;
  ollama_keep_alive: string;
  agent_max_read_turns: number;
  agent_max_write_turns: number;
  show_trace: boolean;
  debug_dump_requests: boolean;
  embedding_provider: EmbeddingProvider;
  auto_index: boolean;
  auto_index_debounce_secs: number;
  embedding_model: string;
  chunk_size: number;
  chunk_overlap: number;
  conversation_window: number;
  summarise_after: number;
}

export interface ModelDetail {
  name: string;
  size_bytes: number | null;
  parameter_size: string | null;
  quantization: string | null;
  supports_tools: boolean;
}

export interface BalanceApiResp {
  budget_credits: number;
  spent_credits: number;
  remaining_credits: number;
}

export interface ProviderStatus {
  connected: boolean;
  models: string[];
  model_details?: ModelDetail[];
  provider_type: ProviderType;
  message: string;
  subscription_balance?: BalanceApiResp | null;
}

export interface SystemInfo {
  total_memory_bytes: number;
  arch: string;
  os: string;
  is_apple_silicon: boolean;
}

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
