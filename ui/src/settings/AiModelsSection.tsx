// The AI tab's Models section: the chat, router and summarisation models with their temperatures.
import type { ModelDetail, ProviderType, Settings } from '../model/settingsTypes';
import { NumberField, settingLabel } from './fields';
import { ModelSelector } from './ModelSelector';

export function AiModelsSection({
  provider,
  working,
  edit,
  offered,
  details,
  toolsOn,
  noToolModel,
}: {
  provider: ProviderType;
  working: Settings;
  edit(changes: Partial<Settings>): void;
  offered: string[];
  details: ModelDetail[];
  toolsOn: boolean;
  noToolModel: boolean;
}) {
  return (
    <section className="settings-tab__section">
      <h2 className="settings-tab__title">Models</h2>
      <ModelSelector
        label={settingLabel('generation_model')}
        description="The primary model used for AI chat responses and writing assistance."
        value={working.generation_model}
        models={offered}
        details={provider === 'ollama' ? details : []}
        requireTools={provider === 'ollama' && toolsOn}
        onChange={(v) => edit({ generation_model: v })}
      />
      {noToolModel && !toolsOn && (
        <p className="settings-tab__caution">
          Tool calling is disabled. The AI won't be able to look up characters, items, or manuscript content — but
          @mentions, story bible injection, and system context will still work.
        </p>
      )}
      <NumberField
        label={settingLabel('generation_temperature')}
        description="Controls creativity. Lower = more focused, higher = more creative. (0.0 – 2.0)"
        value={working.generation_temperature}
        min={0}
        max={2}
        step={0.1}
        onChange={(v) => edit({ generation_temperature: v })}
      />
      <ModelSelector
        label={settingLabel('router_model')}
        description="A smaller, fast model used for intent classification and routing."
        value={working.router_model}
        models={offered}
        details={provider === 'ollama' ? details : []}
        onChange={(v) => edit({ router_model: v })}
      />
      <NumberField
        label={settingLabel('router_temperature')}
        description="Temperature for the router model. Usually 0 for deterministic classification."
        value={working.router_temperature}
        min={0}
        max={2}
        step={0.1}
        onChange={(v) => edit({ router_temperature: v })}
      />
      <ModelSelector
        label={settingLabel('summarise_model')}
        description="Model used for conversation summarisation and memory compression."
        value={working.summarise_model}
        models={offered}
        details={provider === 'ollama' ? details : []}
        onChange={(v) => edit({ summarise_model: v })}
      />
    </section>
  );
}
