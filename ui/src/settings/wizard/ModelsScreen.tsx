// The chat, router and summarise models, with recommended defaults already chosen.
import { MAKER_SITE } from '../../model/catalogue';
import type { Settings } from '../../model/settingsTypes';
import { settingShortLabel } from '../fields';
import type { WizardFlow } from './useWizardFlow';
import { ExternalLink, type WizardScreen } from './parts';
import { WizardModelSelector } from './WizardModelSelector';

type ModelKey = 'generation_model' | 'router_model' | 'summarise_model';

const SELECTORS: Array<[ModelKey, string, boolean]> = [
  [
    'generation_model',
    'The main model you interact with. It answers questions, suggests edits, and uses tools to search your project.',
    true,
  ],
  [
    'router_model',
    'Classifies the intent behind each message so the app knows how to handle it. A smaller, faster model works well here.',
    false,
  ],
  [
    'summarise_model',
    'Handles entity extraction and summarisation — e.g. identifying characters and locations during import. A smaller model works fine.',
    false,
  ],
];

function Body({ flow }: { flow: WizardFlow }) {
  const { state, tier, offered, store } = flow;
  const provider = state.provider!;
  const tierNames = tier ? [tier.generation, tier.router, tier.summarise] : [];
  return (
    <>
      <h1 className="setup-wizard__title">Choose Your Models</h1>
      {offered.length > 0 && (
        <span className="setup-wizard__badge">{`${offered.length}${offered.length === 1 ? ' model' : ' models'} available`}</span>
      )}
      <p className="setup-wizard__text">We've picked recommended defaults. You can change these now or later in Settings.</p>
      {SELECTORS.map(([key, text, chatModel]) => (
        <WizardModelSelector
          key={key}
          label={settingShortLabel(key)}
          description={text}
          value={state.copy[key]}
          offered={offered}
          details={provider === 'ollama' ? store.modelDetails : []}
          provider={provider}
          requireTools={chatModel && provider === 'ollama'}
          tierNames={tierNames}
          pulling={state.pulling}
          onChange={(v) => flow.edit({ [key]: v } as Partial<Settings>)}
          onInstall={(model) => void flow.startPull([model])}
        />
      ))}
      <p className="setup-wizard__hint">
        Not sure which models to pick?{' '}
        <ExternalLink href={`${MAKER_SITE}/docs/recommended-models`}>See our recommendations →</ExternalLink>
      </p>
      {!flow.modelsReady && (
        <p className="setup-wizard__warning">
          Install the missing models above before continuing, or choose installed ones from the dropdowns.
        </p>
      )}
    </>
  );
}

export const ModelsScreen: WizardScreen = {
  picture: null,
  Body,
  footer: (flow) => (
    <>
      <button className="setup-wizard__btn" onClick={flow.back}>
        Back
      </button>
      <button
        className="setup-wizard__btn setup-wizard__btn--primary"
        disabled={!flow.modelsReady}
        onClick={() => flow.dispatch({ type: 'go', step: 'ready' })}
      >
        Next
      </button>
    </>
  ),
};
