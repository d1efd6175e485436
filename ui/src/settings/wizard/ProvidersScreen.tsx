// The choice of provider.
import { Icon } from '../../base/Icon';
import { WIZARD_PROVIDERS } from '../../model/catalogue';
import type { ProviderType } from '../../model/settingsTypes';
import type { WizardScreen } from './parts';

const PROVIDER_ICONS: Partial<Record<ProviderType, string>> = {
  subscription: 'icon-diamond-1',
  anthropic: 'icon-claude',
  open_ai: 'icon-openai',
  ollama: 'icon-ollama',
};

export const ProvidersScreen: WizardScreen = {
  picture: 'question',
  Body: ({ flow }) => (
    <>
      <h1 className="setup-wizard__title">Choose your AI partner</h1>
      <p className="setup-wizard__text">Pick how you'd like to power the AI features. You can change this anytime in Settings.</p>
      <div className="setup-wizard__providers">
        {WIZARD_PROVIDERS.map((entry) => (
          <button
            key={entry.id}
            className={`setup-wizard__provider ${flow.state.provider === entry.id ? 'setup-wizard__provider--active' : ''}`}
            onClick={() => flow.chooseProvider(entry.id)}
          >
            <span className="setup-wizard__provider-icon">
              <Icon name={PROVIDER_ICONS[entry.id] ?? 'icon-bot'} size={20} />
            </span>
            <span className="setup-wizard__provider-label">{entry.label}</span>
            <span className="setup-wizard__provider-desc">{entry.description}</span>
          </button>
        ))}
      </div>
    </>
  ),
  footer: (flow) => (
    <>
      <button className="setup-wizard__btn" onClick={flow.back}>
        Back
      </button>
      <button className="setup-wizard__btn" onClick={() => flow.skipToReady('skip')}>
        Set up later
      </button>
    </>
  ),
};
