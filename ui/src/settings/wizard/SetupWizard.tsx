// The first-run wizard: welcome, the AI question, connecting a provider, installing and choosing models.
import { ConnectScreen } from './ConnectScreen';
import { ModelsScreen } from './ModelsScreen';
import { Picture, type WizardScreen } from './parts';
import { ProvidersScreen } from './ProvidersScreen';
import { PullModelsScreen } from './PullModelsScreen';
import { QuestionScreen } from './QuestionScreen';
import { ReadyScreen } from './ReadyScreen';
import { useWizardFlow, type WizardState } from './useWizardFlow';
import { WelcomeScreen } from './WelcomeScreen';
import './setupWizard.css';

const STEP_NAMES = ['Welcome', 'AI Setup', "You're Ready"];

function screenOf({ step, substep, choice, provider }: WizardState): WizardScreen {
  if (step === 'welcome') return WelcomeScreen;
  if (step === 'ai-setup') {
    if (choice === null) return QuestionScreen;
    if (substep === 'choose-provider') return ProvidersScreen;
    if (substep === 'connect' && provider) return ConnectScreen;
    if (substep === 'pull-models') return PullModelsScreen;
    if (substep === 'models' && provider) return ModelsScreen;
  }
  return ReadyScreen;
}

export function SetupWizard({ complete }: { complete(): void }) {
  const flow = useWizardFlow(complete);
  const { step, substep, choice } = flow.state;
  const screen = screenOf(flow.state);
  const stepIndex = step === 'welcome' ? 0 : step === 'ai-setup' ? 1 : 2;
  const footer = screen.footer(flow);
  return (
    <div className="setup-wizard" data-theme="dark">
      <div className="setup-wizard__frame">
        {screen.picture && <Picture name={screen.picture} />}
        <div className={`setup-wizard__panel${screen.picture ? '' : ' setup-wizard__panel--alone'}`}>
          <ol className="setup-wizard__steps">
            {STEP_NAMES.map((name, index) => (
              <li
                key={name}
                className={`setup-wizard__step ${index < stepIndex ? 'setup-wizard__step--done' : ''} ${index === stepIndex ? 'setup-wizard__step--active' : ''}`}
              >
                <span className="setup-wizard__step-num">{index < stepIndex ? '✓' : index + 1}</span>
                <span className="setup-wizard__step-label">{name}</span>
              </li>
            ))}
          </ol>
          <div className="setup-wizard__body" key={`${step}-${substep}-${choice}`}>
            <div className="setup-wizard__content">
              <screen.Body flow={flow} />
            </div>
          </div>
          {footer && <div className="setup-wizard__footer">{footer}</div>}
        </div>
      </div>
    </div>
  );
}
