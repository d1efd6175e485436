// Providers, default models, offered model lists, hardware tiers and model size classes.
import type { ModelDetail, ProviderType } from './settingsTypes';

/** The maker's web site: documentation, guides, downloads and the latest-release service. */
export const MAKER_SITE = 'https://pagora.app';
/** The address the author writes to for help. */
export const SUPPORT_EMAIL = 'support@pagora.app';

/** A provider as the settings and the wizard offer it. */
export interface ProviderEntry {
  id: ProviderType;
  label: string;
  description: string;
  docPath?: string;
}

/** The providers the AI settings offer, "No AI" first. */
export const SETTINGS_PROVIDERS: ProviderEntry[] = [
  { id: 'none', label: 'No AI', description: 'Write without AI — no setup needed, all writing tools still work' },
  { id: 'anthropic', label: 'Anthropic', description: 'Claude Sonnet, Opus and more — requires an API key', docPath: '/docs/anthropic-setup' },
  { id: 'open_ai', label: 'OpenAI', description: 'GPT-4o, o3 and more — requires an API key', docPath: '/docs/openai-setup' },
  { id: 'ollama', label: 'Ollama', description: 'Run models locally — free, private, no API key needed', docPath: '/docs/ollama-local' },
  { id: 'subscription', label: 'Pagora Subscription (BETA)', description: 'Requires a Pagora subscription token' },
];

/** The providers the setup wizard offers. */
export const WIZARD_PROVIDERS: ProviderEntry[] = [
  { id: 'anthropic', label: 'Anthropic', description: 'Claude Sonnet, Opus - requires an API key', docPath: '/docs/anthropic-setup' },
  { id: 'open_ai', label: 'OpenAI', description: 'GPT-4o, GPT-4.1 and more - requires an API key', docPath: '/docs/openai-setup' },
  { id: 'ollama', label: 'Ollama', description: 'Run models locally - free, private, no API key needed', docPath: '/docs/ollama-local' },
  { id: 'subscription', label: 'Pagora Subscription (BETA)', description: 'Requires a Pagora subscription token' },
];

/** The name a provider is shown by. */
export function providerLabel(id: ProviderType): string {
  return SETTINGS_PROVIDERS.find((entry) => entry.id === id)?.label ?? id;
}

/** The generation, router and summarise models of a provider. */
export interface ModelTriple {
  generation_model: string;
  router_model: string;
  summarise_model: string;
}

/** The models a provider starts with when the author picks it. */
export const DEFAULT_MODELS: Partial<Record<ProviderType, ModelTriple>> = {
  ollama: { generation_model: 'qwen3.5:9b', router_model: 'qwen3.5:4b', summarise_model: 'qwen3.5:4b' },
  open_ai: { generation_model: 'gpt-4o', router_model: 'gpt-4o-mini', summarise_model: 'gpt-4o-mini' },
  anthropic: { generation_model: 'claude-sonnet-4-6', router_model: 'claude-haiku-4-5', summarise_model: 'claude-haiku-4-5' },
};

/** The usual start of each provider's API keys, shown as a placeholder. */
export const KEY_PLACEHOLDER: Partial<Record<ProviderType, string>> = { open_ai: 'sk-...', anthropic: 'sk-ant-...' };

const OPENAI_MODELS = ['gpt-4.1', 'gpt-4.1-mini', 'gpt-4.1-nano', 'gpt-4o', 'gpt-4o-mini', 'gpt-4-turbo', 'o3-mini', 'o4-mini'];
const ANTHROPIC_MODELS = ['claude-sonnet-4-6', 'claude-opus-4-6', 'claude-haiku-4-5'];

/** The models offered for a provider: Ollama's as it reports them, OpenAI's and Anthropic's from a list, none else. */
export function modelsForProvider(provider: ProviderType, reported: string[]): string[] {
  if (provider === 'ollama') return reported;
  if (provider === 'open_ai') return OPENAI_MODELS;
  if (provider === 'anthropic') return ANTHROPIC_MODELS;
  return [];
}

const GIB = 1024 ** 3;
const MIB = 1024 ** 2;

/** The hardware tiers of the local model choice. */
export type TierId = 'light' | 'standard' | 'performance';

/** A hardware tier: its models, download size and context length. */
export interface HardwareTier {
  id: TierId;
  label: string;
  description: string;
  generation: string;
  router: string;
  summarise: string;
  diskGb: number;
  pull: string[];
  numCtx: number;
}

/** The tiers for this machine, the one recommended and its models. */
export interface HardwareTiers {
  tiers: HardwareTier[];
  recommended: TierId;
  models: ModelTriple;
  ramLabel: string;
}

/** The hardware tiers for a machine's memory, with the one its memory fits recommended. */
export function hardwareTiers(totalMemoryBytes: number, isAppleSilicon: boolean): HardwareTiers {
  const gib = totalMemoryBytes / GIB;
  const name = (model: string) => (isAppleSilicon ? `${model}-mlx` : model);
  const all: HardwareTier[] = [
    {
      id: 'light',
      label: 'Lightweight',
      description: 'Fastest responses, lower quality. Good for older or less powerful machines.',
      generation: name('qwen3.5:4b'),
      router: name('qwen3.5:4b'),
      summarise: name('qwen3.5:4b'),
      diskGb: 3,
      pull: [name('qwen3.5:4b')],
      numCtx: 16384,
    },
    {
      id: 'standard',
      label: 'Standard',
      description: 'Good balance of speed and quality. Recommended for most users.',
      generation: name('qwen3.5:9b'),
      router: name('qwen3.5:4b'),
      summarise: name('qwen3.5:4b'),
      diskGb: 9,
      pull: [name('qwen3.5:9b'), name('qwen3.5:4b')],
      numCtx: gib >= 24 ? 32768 : 24576,
    },
    {
      id: 'performance',
      label: 'Performance',
      description: 'Best quality, slower responses. For powerful machines with plenty of RAM.',
      generation: name('qwen3.5:27b'),
      router: name('qwen3.5:4b'),
      summarise: name('qwen3.5:4b'),
      diskGb: 20,
      pull: [name('qwen3.5:27b'), name('qwen3.5:4b')],
      numCtx: gib >= 48 ? 32768 : 24576,
    },
  ];
  const count = gib >= 28 ? 3 : gib >= 12 ? 2 : 1;
  const tiers = all.slice(0, count);
  const recommended: TierId = count === 1 ? 'light' : 'standard';
  const chosen = tiers.find((tier) => tier.id === recommended)!;
  return {
    tiers,
    recommended,
    models: tierModels(chosen),
    ramLabel: `${Math.round(gib)} GB RAM detected`,
  };
}

/** A tier's three models. */
export function tierModels(tier: HardwareTier): ModelTriple {
  return { generation_model: tier.generation, router_model: tier.router, summarise_model: tier.summarise };
}

/** How a model's size weighs on the machine. */
export type SizeClass = 'safe' | 'heavy' | 'dangerous';

/** A model's size class: heavy from 15 GiB, dangerous from 30 GiB. */
export function modelSizeClass(sizeBytes: number | null | undefined): SizeClass {
  if (!sizeBytes) return 'safe';
  const gib = sizeBytes / GIB;
  if (gib >= 30) return 'dangerous';
  if (gib >= 15) return 'heavy';
  return 'safe';
}

/** "1.5 GB" from a GiB on, else "300 MB". */
export function formatModelSize(sizeBytes: number): string {
  if (sizeBytes >= GIB) return `${(sizeBytes / GIB).toFixed(1)} GB`;
  return `${Math.round(sizeBytes / MIB)} MB`;
}

/** A model's badge: parameter size, quantisation and file size, with its size class. */
export function modelBadge(detail: ModelDetail | undefined): { text: string; sizeClass: SizeClass } | null {
  if (!detail || !detail.size_bytes) return null;
  const parts = [detail.parameter_size ?? '', detail.quantization ?? '', formatModelSize(detail.size_bytes)];
  return { text: parts.filter((part) => part !== '').join(' · '), sizeClass: modelSizeClass(detail.size_bytes) };
}

/** The listed model a stored name stands for: itself, or one without its date suffix. */
export function matchModelName(name: string, models: string[]): string {
  if (models.length === 0 || models.includes(name)) return name;
  const stem = name.replace(/-\d{8}$/, '');
  return models.find((model) => model === stem || model.startsWith(stem)) ?? name;
}

/** The per-provider key prefix of the tool switches and turn budgets. */
export function keyPrefix(provider: ProviderType): 'ollama' | 'openai' | 'anthropic' | null {
  if (provider === 'open_ai') return 'openai';
  if (provider === 'ollama' || provider === 'anthropic') return provider;
  return null;
}
