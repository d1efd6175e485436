// The first-run wizard: welcome, the AI question, connecting a provider, installing and choosing models.
import { Check, Eye, EyeOff, Loader, Lock, RotateCw, TriangleAlert } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Icon } from '../frame/Icon';
import { usePreferencesStore } from '../frame/preferencesStore';
import { errorMessage } from '../ipc';
import { windows } from '../ipc/window';
import {
  DEFAULT_MODELS,
  formatModelSize,
  hardwareTiers,
  KEY_PLACEHOLDER,
  MAKER_SITE,
  matchModelName,
  modelSizeClass,
  modelsForProvider,
  OLLAMA_LOCAL_URL,
  tierModels,
  WIZARD_PROVIDERS,
  type HardwareTier,
  type TierId,
} from './catalogue';
import { ModelBadge } from './ModelSelector';
import { pullModelsInOrder, type PullControl, type PullStatus } from './pullModels';
import { getSystemInfo } from './settingsApi';
import { useSettingsStore } from './settingsStore';
import type { ModelDetail, ProviderType, Settings, SystemInfo } from './types';
import './setupWizard.css';

type Step = 'welcome' | 'ai-setup' | 'ready';
type Substep = 'choose-provider' | 'connect' | 'pull-models' | 'models';
type Choice = 'yes' | 'skip' | 'no' | null;

const WIZARD_NAMES: Partial<Record<ProviderType, string>> = {
  anthropic: 'Claude',
  open_ai: 'OpenAI',
  ollama: 'Ollama',
  subscription: 'Pagora AI',
};
const PROVIDER_ICONS: Partial<Record<ProviderType, string>> = {
  subscription: 'icon-diamond-1',
  anthropic: 'icon-claude',
  open_ai: 'icon-openai',
  ollama: 'icon-ollama',
};
const KEY_PAGES: Partial<Record<ProviderType, string>> = {
  open_ai: 'https://platform.openai.com/api-keys',
  anthropic: 'https://console.anthropic.com/settings/keys',
};
const NBSP = '\u00a0';

function Picture({ name }: { name: 'welcome' | 'question' | 'connect' | 'ready' }) {
  return (
    <div className={`setup-wizard__picture setup-wizard__picture--${name}`} aria-hidden="true">
      <span className="setup-wizard__glow" />
      <span className="setup-wizard__shard setup-wizard__shard--a" />
      <span className="setup-wizard__shard setup-wizard__shard--b" />
      <span className="setup-wizard__shard setup-wizard__shard--c" />
      {name === 'connect' && <span className="setup-wizard__ai-mark">AI</span>}
    </div>
  );
}

function Gradient({ children }: { children: ReactNode }) {
  return <span className="setup-wizard__gradient">{children}</span>;
}

function Card({ icon, title, text, delay }: { icon: string; title: string; text: string; delay: number }) {
  return (
    <div className="setup-wizard__feature" style={{ animationDelay: `${delay}ms` }}>
      <span className="setup-wizard__feature-icon">
        <Icon name={icon} size={18} />
      </span>
      <span className="setup-wizard__feature-title">{title}</span>
      <span className="setup-wizard__feature-text">{text}</span>
    </div>
  );
}

function ExternalLink({ href, children }: { href: string; children: ReactNode }) {
  return (
    <a
      className="setup-wizard__link"
      href={href}
      onClick={(e) => {
        e.preventDefault();
        void windows().openExternal(href);
      }}
    >
      {children}
    </a>
  );
}

interface SelectorProps {
  label: string;
  description: string;
  value: string;
  offered: string[];
  details: ModelDetail[];
  provider: ProviderType;
  requireTools: boolean;
  tierNames: string[];
  pulling: boolean;
  onChange(value: string): void;
  onInstall(model: string): void;
}

function WizardModelSelector(props: SelectorProps) {
  const shown = matchModelName(props.value, props.offered);
  const detail = props.details.find((d) => d.name === shown);
  const lacksTools = props.requireTools && detail !== undefined && !detail.supports_tools;
  const sizeClass = props.tierNames.includes(shown) ? 'safe' : modelSizeClass(detail?.size_bytes);
  const optionLabel = (name: string) => {
    const d = props.details.find((candidate) => candidate.name === name);
    const parts: string[] = [];
    if (d?.size_bytes) parts.push(formatModelSize(d.size_bytes));
    if (props.requireTools && d && !d.supports_tools) parts.push('no tool support');
    return parts.length ? `${name} (${parts.join(', ')})` : name;
  };
  const missing = props.offered.length > 0 && !props.offered.includes(shown);
  return (
    <div className="setup-wizard__field">
      <label className="setup-wizard__label">{props.label}</label>
      <p className="setup-wizard__hint">{props.description}</p>
      {props.offered.length === 0 ? (
        <input
          className="setup-wizard__input"
          aria-label={props.label}
          placeholder="Model name"
          value={shown}
          onChange={(e) => props.onChange(e.target.value)}
        />
      ) : (
        <div className="setup-wizard__select-row">
          <select
            className="setup-wizard__select"
            aria-label={props.label}
            value={shown}
            onChange={(e) => {
              if (props.offered.includes(e.target.value)) props.onChange(e.target.value);
            }}
          >
            {props.offered.map((name) => (
              <option key={name} value={name}>
                {optionLabel(name)}
              </option>
            ))}
            {missing && (
              <option value={shown}>{props.provider === 'ollama' ? `${shown} (not installed)` : `${shown} (custom)`}</option>
            )}
          </select>
          {missing && props.provider === 'ollama' && (
            <button
              className="setup-wizard__btn setup-wizard__btn--small"
              title={`Install ${shown}`}
              disabled={props.pulling}
              onClick={() => props.onInstall(shown)}
            >
              Install
            </button>
          )}
          <ModelBadge detail={detail} />
        </div>
      )}
      {lacksTools && (
        <p className="setup-wizard__warning">
          This model doesn't support tool calling. The AI needs tools to look up characters and manuscript content. Choose a model
          with tool support for the best experience.
        </p>
      )}
      {sizeClass === 'dangerous' && (
        <p className="setup-wizard__warning">Very large model — may cause freezing or crashes on most machines.</p>
      )}
      {sizeClass === 'heavy' && (
        <p className="setup-wizard__warning">Large model — needs significant RAM. Make sure you have enough free memory.</p>
      )}
    </div>
  );
}

export function SetupWizard({ complete }: { complete(): void }) {
  const store = useSettingsStore();
  const [step, setStep] = useState<Step>('welcome');
  const [substep, setSubstep] = useState<Substep>('choose-provider');
  const [choice, setChoice] = useState<Choice>(null);
  const [provider, setProvider] = useState<ProviderType | null>(null);
  const [copy, setCopy] = useState<Settings>(store.settings);
  const [connecting, setConnecting] = useState(false);
  const [attempted, setAttempted] = useState(false);
  // Why the last "Connect" could not save; a status from before it must not read as this connection's.
  const [connectError, setConnectError] = useState<string | null>(null);
  const [showKey, setShowKey] = useState(false);
  const [systemInfo, setSystemInfo] = useState<SystemInfo | null>(null);
  const [selectedTier, setSelectedTier] = useState<TierId | null>(null);
  const [pullStatus, setPullStatus] = useState<Record<string, PullStatus>>({});
  const [pulling, setPulling] = useState(false);
  const [readyShown, setReadyShown] = useState(false);
  const [finishError, setFinishError] = useState<string | null>(null);
  const control = useRef<PullControl>({ run: 0, cancelled: false });
  const tookStore = useRef(false);

  useEffect(() => {
    getSystemInfo().then(setSystemInfo, () => setSystemInfo(null));
    const state = useSettingsStore.getState();
    if (!state.loaded && !state.loading) void state.load();
  }, []);

  // The copy takes the store's settings the first time they are loaded.
  useEffect(() => {
    if (!store.loaded || tookStore.current) return;
    tookStore.current = true;
    setCopy(store.settings);
    const stored = store.settings.provider_type;
    if (stored && stored !== 'none') {
      setProvider(stored);
      if (store.providerConnected) setAttempted(true);
    }
  }, [store.loaded, store.settings, store.providerConnected]);

  useEffect(() => {
    if (step !== 'ready') {
      setReadyShown(false);
      return;
    }
    const timer = setTimeout(() => setReadyShown(true), 50);
    return () => clearTimeout(timer);
  }, [step]);

  const tiers = systemInfo ? hardwareTiers(systemInfo.total_memory_bytes, systemInfo.is_apple_silicon) : null;
  const tier: HardwareTier | null = tiers
    ? (tiers.tiers.find((t) => t.id === selectedTier) ?? tiers.tiers.find((t) => t.id === tiers.recommended) ?? null)
    : null;
  const connected = attempted && connectError === null && store.providerConnected;
  const offered = provider ? modelsForProvider(provider, store.availableModels) : [];
  const modelsReady =
    provider !== 'ollama' ||
    [copy.generation_model, copy.router_model, copy.summarise_model].every((m) => offered.includes(m));
  const label = provider ? (WIZARD_PROVIDERS.find((p) => p.id === provider)?.label ?? '') : '';
  const wizardName = provider ? (WIZARD_NAMES[provider] ?? label) : '';
  const edit = (changes: Partial<Settings>) => setCopy((current) => ({ ...current, ...changes }));

  const skipToReady = (next: Choice) => {
    setChoice(next);
    setProvider(null);
    setStep('ready');
    if (next === 'no') usePreferencesStore.getState().setHideChatPanel(true);
  };

  const chooseProvider = (id: ProviderType) => {
    setProvider(id);
    setAttempted(false);
    setConnectError(null);
    const changes: Partial<Settings> = { provider_type: id };
    if (copy.provider_type !== id) {
      const models = id === 'ollama' && tier ? tierModels(tier) : DEFAULT_MODELS[id];
      if (models) Object.assign(changes, models);
    }
    edit(changes);
    setSubstep('connect');
  };

  const connect = async () => {
    setConnecting(true);
    setConnectError(null);
    try {
      const { setup_completed: _ignored, ...rest } = copy;
      void _ignored;
      await useSettingsStore.getState().save(rest);
      await useSettingsStore.getState().checkConnection();
    } catch (error) {
      setConnectError(`Failed to save settings: ${errorMessage(error)}`);
    } finally {
      setConnecting(false);
      setAttempted(true);
    }
  };

  const startPull = async (models: string[]) => {
    setPulling(true);
    setPullStatus(Object.fromEntries(models.map((m) => [m, { status: 'Waiting...', total: null, completed: null, done: false, error: null }])));
    const current = await pullModelsInOrder(models, copy.ollama_base_url, control.current, (model, status) =>
      setPullStatus((all) => ({ ...all, [model]: status })),
    );
    if (!current) return;
    await useSettingsStore.getState().checkConnection();
    setPulling(false);
  };

  const cancelPull = () => {
    control.current.cancelled = true;
    control.current.run++;
    setPulling(false);
    setPullStatus({});
  };

  const applyTier = () => {
    if (tier) edit({ ...tierModels(tier), ollama_num_ctx: tier.numCtx });
    setSubstep('models');
  };

  const back = () => {
    if (step === 'ready') {
      if (choice === 'yes' && provider) {
        setStep('ai-setup');
        setSubstep(provider === 'subscription' ? 'connect' : 'models');
      } else {
        setStep('ai-setup');
        setChoice(null);
      }
      return;
    }
    if (substep === 'connect') setSubstep('choose-provider');
    else if (substep === 'pull-models') {
      cancelPull();
      setSubstep('connect');
    } else if (substep === 'models') {
      if (provider === 'ollama') {
        setPullStatus({});
        setSubstep('pull-models');
      } else setSubstep('connect');
    } else setChoice(null);
  };

  const finish = async () => {
    setFinishError(null);
    try {
      if (provider) await useSettingsStore.getState().save({ ...copy, setup_completed: true });
      else await useSettingsStore.getState().save({ provider_type: 'none', setup_completed: true });
    } catch (error) {
      setFinishError(String(error));
      return;
    }
    complete();
  };

  const stepIndex = step === 'welcome' ? 0 : step === 'ai-setup' ? 1 : 2;
  const stepBar = (
    <ol className="setup-wizard__steps">
      {['Welcome', 'AI Setup', "You're Ready"].map((name, index) => (
        <li
          key={name}
          className={`setup-wizard__step ${index < stepIndex ? 'setup-wizard__step--done' : ''} ${index === stepIndex ? 'setup-wizard__step--active' : ''}`}
        >
          <span className="setup-wizard__step-num">{index < stepIndex ? '✓' : index + 1}</span>
          <span className="setup-wizard__step-label">{name}</span>
        </li>
      ))}
    </ol>
  );

  let body: ReactNode;
  let picture: 'welcome' | 'question' | 'connect' | 'ready' | null = null;
  let footer: ReactNode = null;

  if (step === 'welcome') {
    picture = 'welcome';
    body = (
      <>
        <h1 className="setup-wizard__title">
          Welcome to <Gradient>Pagora</Gradient>
        </h1>
        <p className="setup-wizard__lead">Where ideas become incredible stories.</p>
        <p className="setup-wizard__text">
          Pagora helps you organise every part of your story so you can focus on what matters most...
          <br />
          bringing it to{NBSP}life!
        </p>
        <div className="setup-wizard__features">
          <Card icon="icon-characters" title="Know your characters" text="Keep them consistent and memorable." delay={200} />
          <Card icon="icon-location" title="Build rich worlds" text="Create places, lore and rules that make sense." delay={280} />
          <Card icon="icon-time" title="See the big picture" text="Timelines, plots and arcs all in one place." delay={360} />
          <Card icon="icon-ai" title="Get unstuck" text="AI assistance when you need fresh ideas." delay={440} />
        </div>
      </>
    );
    footer = (
      <button className="setup-wizard__btn setup-wizard__btn--primary" onClick={() => setStep('ai-setup')}>
        Let's Begin →
      </button>
    );
  } else if (step === 'ai-setup' && choice === null) {
    picture = 'question';
    body = (
      <>
        <h1 className="setup-wizard__title">
          AI can help when you're <Gradient>stuck</Gradient>
        </h1>
        <p className="setup-wizard__text">
          From big ideas to tiny details, Pagora's AI understands your story and helps you move{NBSP}forward.
        </p>
        <ul className="setup-wizard__list">
          {[
            ['icon-lightbulb', 'Brainstorm ideas'],
            ['icon-search', 'Solve plot problems'],
            ['icon-characters', 'Develop characters'],
            ['icon-pen', 'Rewrite and refine'],
          ].map(([icon, text]) => (
            <li key={text} className="setup-wizard__list-item">
              <Icon name={icon} size={16} />
              {text}
            </li>
          ))}
        </ul>
        <p className="setup-wizard__question">Would you like to use AI in Pagora?</p>
        <p className="setup-wizard__hint">You can always change this later in Settings.</p>
        <div className="setup-wizard__choices">
          <button
            className="setup-wizard__btn setup-wizard__btn--primary"
            onClick={() => {
              setChoice('yes');
              setSubstep('choose-provider');
            }}
          >
            Yes, let's set it up
          </button>
          <button className="setup-wizard__btn" onClick={() => skipToReady('skip')}>
            Not now
          </button>
        </div>
        <button className="setup-wizard__text-link" onClick={() => skipToReady('no')}>
          I don't want to use AI
        </button>
      </>
    );
  } else if (step === 'ai-setup' && substep === 'choose-provider') {
    picture = 'question';
    body = (
      <>
        <h1 className="setup-wizard__title">Choose your AI partner</h1>
        <p className="setup-wizard__text">Pick how you'd like to power the AI features. You can change this anytime in Settings.</p>
        <div className="setup-wizard__providers">
          {WIZARD_PROVIDERS.map((entry) => (
            <button
              key={entry.id}
              className={`setup-wizard__provider ${provider === entry.id ? 'setup-wizard__provider--active' : ''}`}
              onClick={() => chooseProvider(entry.id)}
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
    );
    footer = (
      <>
        <button className="setup-wizard__btn" onClick={back}>
          Back
        </button>
        <button className="setup-wizard__btn" onClick={() => skipToReady('skip')}>
          Set up later
        </button>
      </>
    );
  } else if (step === 'ai-setup' && substep === 'connect' && provider) {
    picture = 'connect';
    const keyProvider = provider === 'open_ai' || provider === 'anthropic';
    const keyField = provider === 'open_ai' ? 'openai_api_key' : 'anthropic_api_key';
    const docPath = WIZARD_PROVIDERS.find((p) => p.id === provider)?.docPath;
    const missingSecret =
      (keyProvider && copy[keyField] === '') || (provider === 'subscription' && copy.subscription_token === '');
    const noModels = provider === 'ollama' && connected && store.availableModels.length === 0;
    body = (
      <>
        <h1 className="setup-wizard__title">
          Connect <Gradient>{wizardName}</Gradient>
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
            <div className="setup-wizard__field">
              <label className="setup-wizard__label" htmlFor="wizard-key">{`${label} API Key`}</label>
              <div className="setup-wizard__key-row">
                <input
                  id="wizard-key"
                  className="setup-wizard__input"
                  type={showKey ? 'text' : 'password'}
                  autoComplete="off"
                  autoFocus
                  placeholder={KEY_PLACEHOLDER[provider]}
                  value={copy[keyField]}
                  onChange={(e) => edit({ [keyField]: e.target.value } as Partial<Settings>)}
                />
                <button
                  className="setup-wizard__eye"
                  title={showKey ? 'Hide key' : 'Show key'}
                  aria-label={showKey ? 'Hide key' : 'Show key'}
                  onClick={() => setShowKey(!showKey)}
                >
                  {showKey ? <EyeOff size={16} /> : <Eye size={16} />}
                </button>
              </div>
              <p className="setup-wizard__hint">
                <Lock size={12} /> Stored locally on your machine. Never sent to our{NBSP}servers.
              </p>
            </div>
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
            <div className="setup-wizard__field">
              <label className="setup-wizard__label" htmlFor="wizard-url">
                Ollama URL
              </label>
              <input
                id="wizard-url"
                className="setup-wizard__input"
                autoFocus
                placeholder={OLLAMA_LOCAL_URL}
                value={copy.ollama_base_url}
                onChange={(e) => edit({ ollama_base_url: e.target.value })}
              />
              <p className="setup-wizard__hint">
                Running Ollama on another machine? Enter its network address, e.g. http://192.168.1.50:11434
              </p>
            </div>
          </>
        )}
        {provider === 'subscription' && (
          <div className="setup-wizard__field">
            <label className="setup-wizard__label" htmlFor="wizard-token">
              Subscription Token
            </label>
            <input
              id="wizard-token"
              className="setup-wizard__input"
              type="password"
              autoFocus
              placeholder="Enter your token..."
              value={copy.subscription_token}
              onChange={(e) => edit({ subscription_token: e.target.value })}
            />
            <p className="setup-wizard__hint">
              AI requests are routed through Pagora's servers. We do not store your stories, prompts, or conversations.
            </p>
          </div>
        )}
        {attempted && !connected && !connecting && (
          <p className="setup-wizard__error" role="alert">
            {connectError ?? (store.providerMessage || 'Connection failed — check your key and try again.')}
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
    footer = (
      <>
        <button className="setup-wizard__btn" onClick={back}>
          Back
        </button>
        {connected ? (
          <button
            className="setup-wizard__btn setup-wizard__btn--primary"
            onClick={() => {
              if (provider === 'ollama') {
                setPullStatus({});
                setPulling(false);
                setSubstep('pull-models');
              } else if (offered.length > 0) setSubstep('models');
              else setStep('ready');
            }}
          >
            <Check size={16} /> Next
          </button>
        ) : (
          <button
            className="setup-wizard__btn setup-wizard__btn--primary"
            disabled={connecting || missingSecret}
            onClick={() => void connect()}
          >
            {connecting ? (
              <>
                <Loader size={16} className="setup-wizard__spinner" /> Connecting
              </>
            ) : (
              'Connect'
            )}
          </button>
        )}
      </>
    );
  } else if (step === 'ai-setup' && substep === 'pull-models') {
    const toPull = tier ? [...new Set(tier.pull)] : [];
    const started = pulling || Object.keys(pullStatus).length > 0;
    const failed = toPull.filter((m) => pullStatus[m]?.error);
    const allThere = toPull.every((m) => offered.includes(m) || (pullStatus[m]?.done && !pullStatus[m]?.error));
    body = (
      <>
        <h1 className="setup-wizard__title">Install Models</h1>
        {tiers && <span className="setup-wizard__badge">{tiers.ramLabel}</span>}
        <p className="setup-wizard__text">Choose a model size and we'll install everything Pagora needs.</p>
        {tiers && !started && (
          <div className="setup-wizard__tiers">
            {tiers.tiers.map((t) => (
              <button
                key={t.id}
                className={`setup-wizard__tier ${tier?.id === t.id ? 'setup-wizard__tier--active' : ''}`}
                onClick={() => {
                  setSelectedTier(t.id);
                  edit(tierModels(t));
                }}
              >
                {t.id === tiers.recommended && <span className="setup-wizard__recommended">Recommended</span>}
                <span className="setup-wizard__tier-label">{t.label}</span>
                <span className="setup-wizard__tier-desc">{t.description}</span>
                <span className="setup-wizard__tier-disk">{`~${t.diskGb} GB disk space`}</span>
              </button>
            ))}
          </div>
        )}
        {started && (
          <ul className="setup-wizard__pulls">
            {toPull.map((model) => {
              const status = pullStatus[model];
              const installed = offered.includes(model) && !status;
              const percent =
                status?.total && status.completed ? Math.round((status.completed / status.total) * 100) : null;
              const done = installed || (status?.done ?? false);
              return (
                <li key={model} className={`setup-wizard__pull ${done ? 'setup-wizard__pull--done' : ''}`}>
                  <span className="setup-wizard__pull-name">{model}</span>
                  <span className="setup-wizard__pull-status">
                    {installed ? (
                      <>
                        <Check size={14} /> Already installed
                      </>
                    ) : status?.error ? (
                      <>
                        <TriangleAlert size={14} /> {status.error}
                      </>
                    ) : status?.done ? (
                      <>
                        <Check size={14} /> Installed
                      </>
                    ) : (
                      `${status?.status ?? ''}${percent !== null ? ` — ${percent}%` : ''}`
                    )}
                  </span>
                  {percent !== null && !status?.done && (
                    <span className="setup-wizard__bar">
                      <span className="setup-wizard__bar-fill" style={{ width: `${percent}%` }} />
                    </span>
                  )}
                </li>
              );
            })}
          </ul>
        )}
      </>
    );
    footer = (
      <>
        {pulling ? (
          <button className="setup-wizard__btn" onClick={cancelPull}>
            Cancel
          </button>
        ) : (
          <button className="setup-wizard__btn" onClick={back}>
            Back
          </button>
        )}
        <span className="setup-wizard__footer-right">
          {!started && (
            <button className="setup-wizard__btn" onClick={applyTier}>
              Skip
            </button>
          )}
          {tier &&
            (allThere && failed.length === 0 ? (
              <button className="setup-wizard__btn setup-wizard__btn--primary" onClick={applyTier}>
                <Check size={16} /> Next
              </button>
            ) : failed.length > 0 && !pulling ? (
              <button className="setup-wizard__btn setup-wizard__btn--primary" onClick={() => void startPull(failed)}>
                <RotateCw size={16} /> Retry Failed
              </button>
            ) : (
              <button
                className="setup-wizard__btn setup-wizard__btn--primary"
                disabled={pulling}
                onClick={() => void startPull(toPull.filter((m) => !offered.includes(m)))}
              >
                {pulling ? (
                  <>
                    <Loader size={16} className="setup-wizard__spinner" /> Downloading...
                  </>
                ) : (
                  <>
                    <Icon name="icon-download" size={16} /> Install Models
                  </>
                )}
              </button>
            ))}
        </span>
      </>
    );
  } else if (step === 'ai-setup' && substep === 'models' && provider) {
    const tierNames = tier ? [tier.generation, tier.router, tier.summarise] : [];
    const selector = (key: 'generation_model' | 'router_model' | 'summarise_model', title: string, text: string, tools: boolean) => (
      <WizardModelSelector
        label={title}
        description={text}
        value={copy[key]}
        offered={offered}
        details={provider === 'ollama' ? store.modelDetails : []}
        provider={provider}
        requireTools={tools}
        tierNames={tierNames}
        pulling={pulling}
        onChange={(v) => edit({ [key]: v } as Partial<Settings>)}
        onInstall={(model) => void startPull([model])}
      />
    );
    body = (
      <>
        <h1 className="setup-wizard__title">Choose Your Models</h1>
        {offered.length > 0 && (
          <span className="setup-wizard__badge">{`${offered.length}${offered.length === 1 ? ' model' : ' models'} available`}</span>
        )}
        <p className="setup-wizard__text">We've picked recommended defaults. You can change these now or later in Settings.</p>
        {selector(
          'generation_model',
          'Chat Model',
          'The main model you interact with. It answers questions, suggests edits, and uses tools to search your project.',
          provider === 'ollama',
        )}
        {selector(
          'router_model',
          'Router Model',
          'Classifies the intent behind each message so the app knows how to handle it. A smaller, faster model works well here.',
          false,
        )}
        {selector(
          'summarise_model',
          'Summarise Model',
          'Handles entity extraction and summarisation — e.g. identifying characters and locations during import. A smaller model works fine.',
          false,
        )}
        <p className="setup-wizard__hint">
          Not sure which models to pick?{' '}
          <ExternalLink href={`${MAKER_SITE}/docs/recommended-models`}>See our recommendations →</ExternalLink>
        </p>
        {!modelsReady && (
          <p className="setup-wizard__warning">
            Install the missing models above before continuing, or choose installed ones from the dropdowns.
          </p>
        )}
      </>
    );
    footer = (
      <>
        <button className="setup-wizard__btn" onClick={back}>
          Back
        </button>
        <button className="setup-wizard__btn setup-wizard__btn--primary" disabled={!modelsReady} onClick={() => setStep('ready')}>
          Next
        </button>
      </>
    );
  } else {
    picture = 'ready';
    const withProvider = provider !== null && choice === 'yes';
    body = (
      <div className={`setup-wizard__ready ${readyShown ? 'setup-wizard__ready--shown' : ''}`}>
        {withProvider ? (
          <>
            <h1 className="setup-wizard__title">You're all set!</h1>
            <p className="setup-wizard__text">Pagora is ready to help you build amazing stories.</p>
          </>
        ) : (
          <>
            <h1 className="setup-wizard__title">Your story begins now!</h1>
            <p className="setup-wizard__text">Create. Explore. Connect. We can't wait to see what you{NBSP}build.</p>
            {choice === 'no' && <p className="setup-wizard__hint">You can enable AI anytime in Settings.</p>}
          </>
        )}
        <div className="setup-wizard__features">
          <Card icon="icon-open-book" title="Start your story" text="Create a new project or use a template." delay={200} />
          <Card icon="icon-characters" title="Build your world" text="Add characters, places and story elements." delay={400} />
          {withProvider && <Card icon="icon-chat-bubble" title="Get AI support" text="Ask questions and get unstuck anytime." delay={600} />}
        </div>
        {finishError && (
          <p className="setup-wizard__error" role="alert">
            {finishError}
          </p>
        )}
      </div>
    );
    footer = (
      <>
        <button className="setup-wizard__btn" onClick={back}>
          Back
        </button>
        <button className="setup-wizard__btn setup-wizard__btn--primary" disabled={store.saving} onClick={() => void finish()}>
          Take me to Pagora →
        </button>
      </>
    );
  }

  return (
    <div className="setup-wizard" data-theme="dark">
      <div className="setup-wizard__frame">
        {picture && <Picture name={picture} />}
        <div className="setup-wizard__panel">
          {stepBar}
          <div className="setup-wizard__body" key={`${step}-${substep}-${choice}`}>
            <div className="setup-wizard__content">{body}</div>
          </div>
          {footer && <div className="setup-wizard__footer">{footer}</div>}
        </div>
      </div>
    </div>
  );
}
