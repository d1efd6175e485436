import { describe, expect, it } from 'vitest';
import type { ProviderType } from '../../model/settingsTypes';
import { initialWizardState, wizardReducer, type Choice, type Step, type Substep, type WizardState } from './useWizardFlow';
import { SETTINGS_DEFAULTS } from '../../ipc/calls';

const at = (step: Step, substep: Substep, choice: Choice, provider: ProviderType | null): WizardState => ({
  ...initialWizardState(SETTINGS_DEFAULTS),
  step,
  substep,
  choice,
  provider,
  pulling: true,
  pullStatus: { 'qwen3.5:4b': { status: 'pulling', total: 10, completed: 5, done: false, error: null } },
});

describe('the wizard flow', () => {
  it.each<[string, WizardState, Partial<WizardState>]>([
    ['ready after a provider goes to its models', at('ready', 'models', 'yes', 'open_ai'), { step: 'ai-setup', substep: 'models', choice: 'yes' }],
    ['ready after the subscription goes to its token', at('ready', 'connect', 'yes', 'subscription'), { step: 'ai-setup', substep: 'connect' }],
    ['ready after "Not now" asks the question again', at('ready', 'choose-provider', 'skip', null), { step: 'ai-setup', choice: null }],
    ['connect goes to the providers', at('ai-setup', 'connect', 'yes', 'ollama'), { substep: 'choose-provider' }],
    ['the pulls stop and go back to connect', at('ai-setup', 'pull-models', 'yes', 'ollama'), { substep: 'connect', pulling: false, pullStatus: {} }],
    ["Ollama's models go back to the pulls", at('ai-setup', 'models', 'yes', 'ollama'), { substep: 'pull-models', pullStatus: {} }],
    ["a key provider's models go back to connect", at('ai-setup', 'models', 'yes', 'anthropic'), { substep: 'connect' }],
    ['the providers ask the question again', at('ai-setup', 'choose-provider', 'yes', null), { choice: null }],
  ])('Back: %s', (_name, from, expected) => {
    expect(wizardReducer(from, { type: 'back' })).toMatchObject(expected);
  });

  it('a new provider takes its default models, the stored one keeps the chosen ones', () => {
    const stored = initialWizardState({ ...SETTINGS_DEFAULTS, provider_type: 'anthropic', generation_model: 'mine' });
    const models = { generation_model: 'gpt-4o', router_model: 'gpt-4o-mini', summarise_model: 'gpt-4o-mini' };
    expect(wizardReducer(stored, { type: 'choose-provider', provider: 'open_ai', models }).copy).toMatchObject({
      provider_type: 'open_ai',
      ...models,
    });
    expect(wizardReducer(stored, { type: 'choose-provider', provider: 'anthropic', models }).copy.generation_model).toBe('mine');
  });
});
