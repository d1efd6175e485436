import { describe, expect, it } from 'vitest';
import { formatModelSize, hardwareTiers, matchModelName, modelBadge, modelSizeClass, modelsForProvider } from './catalogue';

const GIB = 1024 ** 3;
const MIB = 1024 ** 2;

describe('hardwareTiers', () => {
  it.each([
    [11.9, ['light'], 'light', { standard: undefined, performance: undefined }, '12 GB RAM detected'],
    [12, ['light', 'standard'], 'standard', { standard: 24576, performance: undefined }, '12 GB RAM detected'],
    [16, ['light', 'standard'], 'standard', { standard: 24576, performance: undefined }, '16 GB RAM detected'],
    [24, ['light', 'standard'], 'standard', { standard: 32768, performance: undefined }, '24 GB RAM detected'],
    [28, ['light', 'standard', 'performance'], 'standard', { standard: 32768, performance: 24576 }, '28 GB RAM detected'],
    [47, ['light', 'standard', 'performance'], 'standard', { standard: 32768, performance: 24576 }, '47 GB RAM detected'],
    [48, ['light', 'standard', 'performance'], 'standard', { standard: 32768, performance: 32768 }, '48 GB RAM detected'],
  ])('%s GiB', (gib, offered, recommended, contexts, label) => {
    const result = hardwareTiers(gib * GIB, false);
    expect(result.tiers.map((t) => t.id)).toEqual(offered);
    expect(result.recommended).toBe(recommended);
    expect(result.ramLabel).toBe(label);
    expect(result.tiers.find((t) => t.id === 'standard')?.numCtx).toBe(contexts.standard);
    expect(result.tiers.find((t) => t.id === 'performance')?.numCtx).toBe(contexts.performance);
  });

  it('recommends the Standard models at 16 GiB, with the -mlx suffix on Apple silicon', () => {
    expect(hardwareTiers(16 * GIB, false).models).toEqual({
      generation_model: 'qwen3.5:9b',
      router_model: 'qwen3.5:4b',
      summarise_model: 'qwen3.5:4b',
    });
    const apple = hardwareTiers(32 * GIB, true);
    expect(apple.models.generation_model).toBe('qwen3.5:9b-mlx');
    expect(apple.tiers[2].pull).toEqual(['qwen3.5:27b-mlx', 'qwen3.5:4b-mlx']);
  });
});

describe('model sizes', () => {
  it.each([
    [null, 'safe'],
    [0, 'safe'],
    [15 * GIB - 1, 'safe'],
    [15 * GIB, 'heavy'],
    [30 * GIB - 1, 'heavy'],
    [30 * GIB, 'dangerous'],
  ])('%s bytes is %s', (size, expected) => {
    expect(modelSizeClass(size)).toBe(expected);
  });

  it.each([
    [900 * MIB, '900 MB'],
    [4.7 * GIB, '4.7 GB'],
    [GIB, '1.0 GB'],
    [GIB - 1, '1024 MB'],
  ])('%s bytes shows as %s', (size, text) => {
    expect(formatModelSize(size)).toBe(text);
  });

  it('builds the badge from the parts that are there', () => {
    const detail = { name: 'm', size_bytes: 16 * GIB, parameter_size: '27B', quantization: '', supports_tools: true };
    expect(modelBadge(detail)).toEqual({ text: '27B · 16.0 GB', sizeClass: 'heavy' });
    expect(modelBadge({ ...detail, size_bytes: null })).toBeNull();
  });
});

describe('model lists and names', () => {
  it('offers the reported list for Ollama and fixed lists for OpenAI and Anthropic', () => {
    expect(modelsForProvider('ollama', ['a'])).toEqual(['a']);
    expect(modelsForProvider('open_ai', ['a'])).toContain('gpt-4.1-nano');
    expect(modelsForProvider('anthropic', ['a'])).toEqual(['claude-sonnet-4-6', 'claude-opus-4-6', 'claude-haiku-4-5']);
    expect(modelsForProvider('subscription', ['a'])).toEqual([]);
  });

  it.each([
    ['claude-haiku-4-5-20251001', ['claude-sonnet-4-6', 'claude-haiku-4-5'], 'claude-haiku-4-5'],
    ['qwen3.5:9b', [], 'qwen3.5:9b'],
    ['qwen3.5:9b', ['qwen3.5:9b'], 'qwen3.5:9b'],
    ['llama3', ['llama3.2:latest'], 'llama3.2:latest'],
    ['mistral', ['qwen3.5:9b'], 'mistral'],
  ])('%s against %j', (name, models, expected) => {
    expect(matchModelName(name, models)).toBe(expected);
  });
});
