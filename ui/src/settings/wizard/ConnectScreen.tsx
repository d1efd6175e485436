// Connecting the chosen provider: its key, token or address, and the connection's outcome.
import { Check, Eye, EyeOff, Loader, Lock } from 'lucide-react';
import { MAKER_SITE, WIZARD_PROVIDERS } from '../../model/catalogue';
import { ProviderField, type FieldClasses } from '../ProviderField';
import type { ProviderType } from '../../model/settingsTypes';
import type { WizardFlow } from './useWizardFlow';
import { ExternalLink, Gradient, NBSP, type WizardScreen } from './parts';

const KEY_PAGES: Partial<Record<ProviderType, string>> = {
  open_ai: 'https://platform.openai.com/api-keys',
  anthropic: 'https://console.anthropic.com/settings/keys',
};

const FIELD: FieldClasses = {
  field: 'setup-wizard__field',
  label: 'setup-wizard__label',
  row: 'setup-wizard__key-row',
  input: 'setup-wizard__input',
};

const usesKey = (provider: ProviderType | null) => provider === 'open_ai' || provider === 'anthropic';

function missingSecret(flow: WizardFlow): boolean {
  const { provider, copy } = flow.state;
  if (usesKey(provider)) return copy[provider === 'open_ai' ? 'openai_api_key' : 'anthropic_api_key'] === '';
  return provider === 'subscription' && copy.subscription_token === '';
}

function Body({ flow }: { flow: WizardFlow }) {
  const { state, store, label, connected, tiers, edit } = flow;
  const provider = state.provider!;
  const keyProvider = usesKey(provider);
  const docPath = WIZARD_PROVIDERS.find((p) => p.id === provider)?.docPath;
  const noModels = provider === 'ollama' && connected && store.availableModels.length === 0;
  return (
    <>
      <h1 className="setup-wizard__title">
        Connect <Gradient>{flow.wizardName}</Gradient>
      </h1>
      <p className="setup-wizard__text">
        {keyProvider
          ? `Paste your ${label} API key to get started.`
          : provider === 'subscription'
            ? 'Enter your subscription token to get started.'
            : 'Make sure Ollama is running on your machine.'}
      </p>
      {keyProvider && (
        <>
          <ol className="setup-wizard__hints">
            <li>
              <strong>
                Get your API key from{' '}
                <ExternalLink href={KEY_PAGES[provider]!}>{new URL(KEY_PAGES[provider]!).host}</ExternalLink>
              </strong>
              <span>It only takes a couple of minutes.</span>
            </li>
            <li>
              <strong>{`Add credit to your ${label} account`}</strong>
              <span>{`${provider === 'anthropic' ? 'Claude' : label} charges a few pence for each request.`}</span>
            </li>
            <li>
              <strong>You're in control</strong>
              <span>You can stop or remove your key at any time.</span>
            </li>
          </ol>
          <ProviderField
            provider={provider}
            values={state.copy}
            edit={edit}
            classes={FIELD}
            id="wizard-key"
            revealed={state.showKey}
            autoComplete="off"
            autoFocus
            beside={
              <button
                className="setup-wizard__eye"
                title={state.showKey ? 'Hide key' : 'Show key'}
                aria-label={state.showKey ? 'Hide key' : 'Show key'}
                onClick={() => flow.dispatch({ type: 'toggle-key' })}
              >
                {state.showKey ? <EyeOff size={16} /> : <Eye size={16} />}
              </button>
            }
            after={
              <p className="setup-wizard__hint">
                <Lock size={12} /> Stored locally on your machine. Never sent to our{NBSP}servers.
              </p>
            }
          />
        </>
      )}
      {provider === 'ollama' && (
        <>
          <ol className="setup-wizard__hints">
            <li>
              <strong>Install and run Ollama</strong>
              <span>
                <ExternalLink href="https://ollama.com/download">ollama.com/download</ExternalLink> and start the app.
              </span>
            </li>
            <li>
              <strong>Free and private</strong>
              <span>Models run on your machine - no API key needed.</span>
            </li>
            <li>
              <strong>Hardware matters</strong>
              <span>
                AI models need RAM and disk space. 12 GB+ recommended.
                <br />
                Or run Ollama on another machine on your network.
              </span>
            </li>
          </ol>
          <ProviderField
            provider={provider}
            values={state.copy}
            edit={edit}
            classes={FIELD}
            id="wizard-url"
            autoFocus
            after={
              <p className="setup-wizard__hint">
                Running Ollama on another machine? Enter its network address, e.g. http://192.168.1.50:11434
              </p>
            }
          />
        </>
      )}
      {provider === 'subscription' && (
        <ProviderField
          provider={provider}
          values={state.copy}
          edit={edit}
          classes={FIELD}
          id="wizard-token"
          autoFocus
          after={
            <p className="setup-wizard__hint">
              AI requests are routed through Pagora's servers. We do not store your stories, prompts, or conversations.
            </p>
          }
        />
      )}
      {state.attempted && !connected && !state.connecting && (
        <p className="setup-wizard__error" role="alert">
          {state.connectError ?? (store.providerMessage || 'Connection failed — check your key and try again.')}
        </p>
      )}
      {noModels && (
        <p className="setup-wizard__notice">
          Connected, but no models are installed yet.
          {tiers && <span className="setup-wizard__badge">{tiers.ramLabel}</span>}
          <br />
          Click <strong>Next</strong> to install the recommended models.
        </p>
      )}
      {docPath && (
        <p className="setup-wizard__hint">
          Need help? <ExternalLink href={`${MAKER_SITE}${docPath}`}>View our guide →</ExternalLink>
        </p>
      )}
    </>
  );
}

export const ConnectScreen: WizardScreen = {
  picture: 'connect',
  Body,
  footer: (flow) => (
    <>
      <button className="setup-wizard__btn" onClick={flow.back}>
        Back
      </button>
      {flow.connected ? (
        <button
          className="setup-wizard__btn setup-wizard__btn--primary"
          onClick={() => {
            if (flow.state.provider === 'ollama') {
              flow.dispatch({ type: 'pull-reset' });
              flow.dispatch({ type: 'go', substep: 'pull-models' });
            } else if (flow.offered.length > 0) flow.dispatch({ type: 'go', substep: 'models' });
            else flow.dispatch({ type: 'go', step: 'ready' });
          }}
        >
          <Check size={16} /> Next
        </button>
      ) : (
        <button
          className="setup-wizard__btn setup-wizard__btn--primary"
          disabled={flow.state.connecting || missingSecret(flow)}
          onClick={() => void flow.connect()}
        >
          {flow.state.connecting ? (
            <>
              <Loader size={16} className="setup-wizard__spinner" /> Connecting
            </>
          ) : (
            'Connect'
          )}
        </button>
      )}
    </>
  ),
};
